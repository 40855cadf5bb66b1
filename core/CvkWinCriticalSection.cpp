/*
 * Forwards locking to a Win32 critical section, whose enter and leave calls return nothing, so
 * both methods simply report 1.
 */
#include "core/CvkWinCriticalSection.h"

CvkWinCriticalSection::CvkWinCriticalSection() { InitializeCriticalSection(&section_); }

CvkWinCriticalSection::~CvkWinCriticalSection() { DeleteCriticalSection(&section_); }

int CvkWinCriticalSection::Lock(int32_t /*argument*/) {
    EnterCriticalSection(&section_);
    return 1;
}

int CvkWinCriticalSection::Unlock() {
    LeaveCriticalSection(&section_);
    return 1;
}
