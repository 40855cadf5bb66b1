#include <gtest/gtest.h>

#include <thread>

#include "platform/Platform.h"

namespace {

// A lock and a condition variable that two threads hand a counter back and
// forth through, as the digest stage's caller and worker do.
struct Handoff {
    Handoff() {
        InitializeSRWLock(&lock);
        InitializeConditionVariable(&changed);
    }
    SRWLOCK lock;
    CONDITION_VARIABLE changed;
    int turn = 0;  // even: the first thread's move; odd: the second's
};

// Each thread waits for its turn and passes it on, a thousand times each: a
// lost wake-up hangs the test, and a lock that excludes nobody shows up as a
// turn taken twice.
TEST(PlatformSync, WakeUpsReachTheSleeperEveryTime) {
    const int kRounds = 1000;
    Handoff handoff;
    auto play = [&handoff](int parity) {
        for (int i = 0; i < kRounds; i++) {
            AcquireSRWLockExclusive(&handoff.lock);
            while (handoff.turn % 2 != parity) {
                ASSERT_TRUE(
                    SleepConditionVariableSRW(&handoff.changed, &handoff.lock, INFINITE, 0));
            }
            handoff.turn++;
            WakeAllConditionVariable(&handoff.changed);
            ReleaseSRWLockExclusive(&handoff.lock);
        }
    };
    std::thread second(play, 1);
    play(0);
    second.join();
    EXPECT_EQ(2 * kRounds, handoff.turn);
}

// With nobody to wake it, a timed sleep ends by itself with ERROR_TIMEOUT and
// holds the lock again; WakeConditionVariable with no sleeper is harmless.
TEST(PlatformSync, TimedSleepEndsWithTimeout) {
    Handoff handoff;
    WakeConditionVariable(&handoff.changed);
    AcquireSRWLockExclusive(&handoff.lock);
    SetLastError(ERROR_SUCCESS);
    BOOL woken = TRUE;
    // A spurious wake-up may end a sleep early; a timeout must come at last.
    for (int i = 0; i < 100 && woken; i++) {
        woken = SleepConditionVariableSRW(&handoff.changed, &handoff.lock, 10, 0);
    }
    EXPECT_FALSE(woken);
    EXPECT_EQ(static_cast<DWORD>(ERROR_TIMEOUT), GetLastError());
    ReleaseSRWLockExclusive(&handoff.lock);
}

}  // namespace
