#include <gtest/gtest.h>

#include "core/CvkSyncList.h"

namespace {

class Counted {
public:
    explicit Counted(int* deaths) : deaths_(deaths) {}
    virtual ~Counted() { ++*deaths_; }

private:
    int* deaths_;
};

TEST(CvkSyncList, IsAListAndALock) {
    int deaths[3] = {0, 0, 0};
    {
        CvkSyncList<Counted> list;
        EXPECT_EQ(1, list.Lock(0));
        for (int& d : deaths) list.Add(new Counted(&d));
        EXPECT_EQ(1, list.Unlock());
        EXPECT_EQ(3, list.GetCount());
    }
    for (int d : deaths) EXPECT_EQ(1, d);
}

// Deleted as a lock, the list still deletes its elements: its destructor is
// reached through the lock's virtual destructor.
TEST(CvkSyncList, DeletedThroughTheLockDeletesItsElements) {
    int deaths[6] = {0, 0, 0, 0, 0, 0};
    CvkSyncList<Counted>* list = new CvkSyncList<Counted>;
    for (int& d : deaths) list->Add(new Counted(&d));
    CvkWinSyncObject* lock = list;
    delete lock;
    for (int d : deaths) EXPECT_EQ(1, d);
}

}  // namespace
