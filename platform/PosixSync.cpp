// POSIX implementation of the locks and condition variables declared in
// platform/PosixSync.h.
#ifndef _WIN32

#include <errno.h>
#include <time.h>

#include "platform/Platform.h"

// Puts each lock on a pthread mutex and each condition variable on a pthread condition, both with
// default attributes. A sleeper hands its held mutex to the wait, which releases and retakes it.
void WINAPI InitializeSRWLock(PSRWLOCK lock) { pthread_mutex_init(&lock->mutex, nullptr); }

void WINAPI AcquireSRWLockExclusive(PSRWLOCK lock) { pthread_mutex_lock(&lock->mutex); }

void WINAPI ReleaseSRWLockExclusive(PSRWLOCK lock) { pthread_mutex_unlock(&lock->mutex); }

void WINAPI InitializeConditionVariable(PCONDITION_VARIABLE condition) {
    pthread_cond_init(&condition->condition, nullptr);
}

BOOL WINAPI SleepConditionVariableSRW(PCONDITION_VARIABLE condition, PSRWLOCK lock,
                                      DWORD milliseconds, ULONG flags) {
    // Refused before any wait, so the lock stays held throughout.
    if (flags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (milliseconds == INFINITE) {
        pthread_cond_wait(&condition->condition, &lock->mutex);
        return TRUE;
    }
    // The timed wait takes an absolute time on the condition's clock, realtime by default.
    timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += milliseconds / 1000;
    until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // The wait rejects nanoseconds of a full second or more: 1500 ms from 10.7 s gives 11 s and
    // 1200000000 ns, carried to 12.2 s.
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec++;
        until.tv_nsec -= 1000000000L;
    }
    // The mutex is held again after a timeout too, so the caller must still release it.
    if (pthread_cond_timedwait(&condition->condition, &lock->mutex, &until) == ETIMEDOUT) {
        SetLastError(ERROR_TIMEOUT);
        return FALSE;
    }
    return TRUE;
}

void WINAPI WakeConditionVariable(PCONDITION_VARIABLE condition) {
    pthread_cond_signal(&condition->condition);
}

void WINAPI WakeAllConditionVariable(PCONDITION_VARIABLE condition) {
    pthread_cond_broadcast(&condition->condition);
}

#endif
