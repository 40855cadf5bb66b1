#ifndef KERFCUT_CORE_CVKWINSYNCOBJECT_H
#define KERFCUT_CORE_CVKWINSYNCOBJECT_H

#include <stdint.h>

// A lock that a thread enters and leaves. What Lock's argument means belongs
// to the kind of lock; the critical section, the one kind there is, ignores it.
class CvkWinSyncObject {
public:
    // Enters the lock, waiting until it is free; 1 once the caller holds it.
    virtual int Lock(int32_t argument) = 0;
    // Leaves the lock that the caller holds; 1 when done.
    virtual int Unlock() = 0;
    virtual ~CvkWinSyncObject() {}
};

#endif
