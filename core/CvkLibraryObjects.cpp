#include "core/CvkLibraryObjects.h"

// Both objects are defined here, in this order, because the language builds
// the objects of one file in the order of their definitions and destroys them
// in the reverse order.
CvkWinCriticalSection LibraryLock;
CvkSyncList<CvkWinNotifyWindow> NotifyWindowList;
