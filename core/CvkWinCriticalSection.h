#ifndef KERFCUT_CORE_CVKWINCRITICALSECTION_H
#define KERFCUT_CORE_CVKWINCRITICALSECTION_H

#include "core/CvkWinSyncObject.h"
#include "platform/Platform.h"

// A Win32 critical section, owned from construction to destruction: one
// thread holds it at a time, and the thread that holds it may enter it again
// (it must then leave it as many times). The section cannot be copied or moved,
// so neither can this object.
class CvkWinCriticalSection : public CvkWinSyncObject {
public:
    CvkWinCriticalSection();
    CvkWinCriticalSection(const CvkWinCriticalSection&) = delete;
    CvkWinCriticalSection& operator=(const CvkWinCriticalSection&) = delete;

    // Enters the section, waiting while another thread holds it. The argument
    // is ignored. Always 1.
    int Lock(int32_t argument) override;
    // Leaves the section once. Always 1.
    int Unlock() override;
    ~CvkWinCriticalSection() override;

private:
    CRITICAL_SECTION section_;
};

#endif
