#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/CvkWinCriticalSection.h"

namespace {

TEST(CvkWinCriticalSection, LockIgnoresItsArgumentAndBothReturnOne) {
    CvkWinCriticalSection section;
    for (int32_t argument : {0, 1, -1, INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(1, section.Lock(argument)) << argument;
        EXPECT_EQ(1, section.Unlock()) << argument;
    }
}

TEST(CvkWinCriticalSection, HolderMayEnterAgain) {
    CvkWinCriticalSection section;
    CvkWinSyncObject& lock = section;
    EXPECT_EQ(1, lock.Lock(0));
    EXPECT_EQ(1, lock.Lock(0));
    EXPECT_EQ(1, lock.Unlock());
    EXPECT_EQ(1, lock.Unlock());
}

// What the second thread sees and does.
struct Contender {
    CvkWinCriticalSection* section;
    std::atomic<int> entering{0};
    std::atomic<int> entered{0};
};

void Contend(Contender* contender) {
    contender->entering.store(1);
    contender->section->Lock(0);
    contender->entered.store(1);
    contender->section->Unlock();
}

// Gives the contender a few milliseconds in which it would get through a
// lock that did not hold it back.
void GiveContenderTime() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
}

// The thread that holds the section, entered twice, keeps another thread out
// until it has left as many times as it entered.
TEST(CvkWinCriticalSection, KeepsOtherThreadsOutUntilLeftAsOftenAsEntered) {
    CvkWinCriticalSection section;
    Contender contender;
    contender.section = &section;
    section.Lock(0);
    section.Lock(0);
    std::thread thread(Contend, &contender);
    while (contender.entering.load() == 0) std::this_thread::yield();

    GiveContenderTime();
    EXPECT_EQ(0, contender.entered.load()) << "entered while the section was held twice";
    section.Unlock();
    GiveContenderTime();
    EXPECT_EQ(0, contender.entered.load()) << "entered while the section was still held once";
    section.Unlock();

    thread.join();
    EXPECT_EQ(1, contender.entered.load());
}

}  // namespace
