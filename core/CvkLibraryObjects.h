#ifndef KERFCUT_CORE_CVKLIBRARYOBJECTS_H
#define KERFCUT_CORE_CVKLIBRARYOBJECTS_H

#include "core/CvkSyncList.h"
#include "core/CvkWinCriticalSection.h"
#include "core/CvkWinNotifyWindow.h"

// The library's process-wide objects. They are built before main runs,
// LibraryLock first, and destroyed after main returns in the reverse order.
// The command enters neither lock and adds no window, so NotifyWindowList
// stays empty.
extern CvkWinCriticalSection LibraryLock;
extern CvkSyncList<CvkWinNotifyWindow> NotifyWindowList;

#endif
