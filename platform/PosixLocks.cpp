// POSIX implementation of the Win32 critical sections declared in
// Platform.h: a recursive mutex for each, as a critical section may be
// entered again by the thread that owns it.
#ifndef _WIN32

#include <pthread.h>

#include "platform/Platform.h"

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_t* mutex = new pthread_mutex_t;
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    section->mutex = mutex;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutex_lock(static_cast<pthread_mutex_t*>(section->mutex));
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutex_unlock(static_cast<pthread_mutex_t*>(section->mutex));
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) {
    pthread_mutex_t* mutex = static_cast<pthread_mutex_t*>(section->mutex);
    pthread_mutex_destroy(mutex);
    delete mutex;
    section->mutex = nullptr;
}

#endif
