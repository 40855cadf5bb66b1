#ifndef KERFCUT_CORE_CVKSYNCLIST_H
#define KERFCUT_CORE_CVKSYNCLIST_H

#include "core/CvkList.h"
#include "core/CvkWinCriticalSection.h"

// An owning list that is also a critical section, for callers that share the
// list between threads and lock it around their use. The list's own operations
// do not lock. The list part is built first and destroyed last: the elements
// are deleted after the critical section is gone.
template <class T>
class CvkSyncList : public CvkList<T>, public CvkWinCriticalSection {
public:
    CvkSyncList() {}
    CvkSyncList(const CvkSyncList&) = delete;
    CvkSyncList& operator=(const CvkSyncList&) = delete;
    ~CvkSyncList() override {}
};

#endif
