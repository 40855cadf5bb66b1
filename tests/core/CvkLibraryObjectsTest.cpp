#include <gtest/gtest.h>

#include "core/CvkLibraryObjects.h"

// The process-wide objects were built before main and can be used.
TEST(CvkLibraryObjects, LibraryLockCanBeEnteredAndLeft) {
    EXPECT_EQ(1, LibraryLock.Lock(0));
    EXPECT_EQ(1, LibraryLock.Unlock());
}

TEST(CvkLibraryObjects, NotifyWindowListIsEmptyAndCanBeLocked) {
    EXPECT_EQ(0, NotifyWindowList.GetCount());
    EXPECT_EQ(1, NotifyWindowList.Lock(0));
    EXPECT_EQ(1, NotifyWindowList.Unlock());
}
