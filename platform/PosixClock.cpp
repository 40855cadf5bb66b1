// POSIX implementation of the clock declared in platform/Platform.h.
#ifndef _WIN32

#include <time.h>

#include "platform/Platform.h"

ULONGLONG WINAPI GetTickCount64(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<ULONGLONG>(now.tv_sec) * 1000u +
           static_cast<ULONGLONG>(now.tv_nsec) / 1000000u;
}

#endif
