// The Win32 means of sleeping and waking that the digest stage uses, for the
// POSIX build (Platform.h includes this on every system but Windows): slim
// reader/writer locks taken exclusively, condition variables and the
// processor's spin-wait hint.
//
// As on Windows, a lock and a condition variable need no clean-up: they own
// no memory and may simply go with the object that holds them. They are
// glibc's mutex and condition variable, which take no system call while
// nobody waits and sleep on a futex when somebody must.
#ifndef KERFCUT_PLATFORM_POSIXSYNC_H
#define KERFCUT_PLATFORM_POSIXSYNC_H

#include <pthread.h>

typedef unsigned long ULONG;

#define INFINITE 0xFFFFFFFFu
#define ERROR_TIMEOUT 1460u

struct SRWLOCK {
    pthread_mutex_t mutex;
};
typedef SRWLOCK* PSRWLOCK;

struct CONDITION_VARIABLE {
    pthread_cond_t condition;
};
typedef CONDITION_VARIABLE* PCONDITION_VARIABLE;

void WINAPI InitializeSRWLock(PSRWLOCK lock);
void WINAPI AcquireSRWLockExclusive(PSRWLOCK lock);
void WINAPI ReleaseSRWLockExclusive(PSRWLOCK lock);

void WINAPI InitializeConditionVariable(PCONDITION_VARIABLE condition);
// Releases lock (held exclusively), sleeps until woken or milliseconds have
// passed (INFINITE: no limit), and takes lock again. FALSE with ERROR_TIMEOUT
// when the time ran out. Like Windows', it may also return without a wake-up,
// so the caller looks at its condition again; flags must be 0.
BOOL WINAPI SleepConditionVariableSRW(PCONDITION_VARIABLE condition, PSRWLOCK lock,
                                      DWORD milliseconds, ULONG flags);
void WINAPI WakeConditionVariable(PCONDITION_VARIABLE condition);
void WINAPI WakeAllConditionVariable(PCONDITION_VARIABLE condition);

// Tells the processor that this thread spins waiting for another: a pause
// instruction, which costs a few dozen cycles and no system call, and leaves
// the core's resources to its sibling thread meanwhile.
inline void YieldProcessor() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    __asm__ __volatile__("yield" ::: "memory");
#endif
}

#endif
