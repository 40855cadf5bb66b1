#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/CvkList.h"
#include "core/CvkSyncList.h"

namespace {

// An element that counts its own destructions in a counter the test owns.
class Counted {
public:
    explicit Counted(int* deaths) : deaths_(deaths) {}
    virtual ~Counted() { ++*deaths_; }

private:
    int* deaths_;
};

// Shows the list's array, which the list's own operations keep to themselves.
class ProbeList : public CvkList<Counted> {
public:
    int GetGrowStep() const { return growStep_; }
    int GetCapacity() const { return capacity_; }
    Counted* const* GetItems() const { return items_; }
};

struct CapacityRow {
    int adds;
    int capacity;
};

void PrintTo(const CapacityRow& row, std::ostream* os) {
    *os << row.adds << " adds, capacity " << row.capacity;
}

class CvkListCapacity : public testing::TestWithParam<CapacityRow> {};

TEST_P(CvkListCapacity, AfterAdds) {
    ProbeList list;
    for (int i = 0; i < GetParam().adds; ++i) list.Add(nullptr);
    EXPECT_EQ(GetParam().capacity, list.GetCapacity());
}

// Growth happens at the 1st, 6th, 11th, 16th, 22nd, 28th, ... Add; each row
// is either such an Add or the last one before the next growth.
INSTANTIATE_TEST_SUITE_P(
    Growth, CvkListCapacity,
    testing::Values(CapacityRow{1, 5}, CapacityRow{5, 5}, CapacityRow{6, 10}, CapacityRow{10, 10},
                    CapacityRow{11, 15}, CapacityRow{15, 15}, CapacityRow{16, 21},
                    CapacityRow{21, 21}, CapacityRow{22, 27}, CapacityRow{27, 27},
                    CapacityRow{28, 34}, CapacityRow{35, 41}, CapacityRow{42, 49},
                    CapacityRow{50, 58}, CapacityRow{59, 68}, CapacityRow{69, 78},
                    CapacityRow{79, 89}, CapacityRow{89, 89}, CapacityRow{90, 101},
                    CapacityRow{101, 101}, CapacityRow{102, 115}),
    [](const testing::TestParamInfo<CapacityRow>& info) {
        return std::to_string(info.param.adds) + "Adds";
    });

TEST(CvkList, NewListHasNoArray) {
    ProbeList list;
    EXPECT_EQ(0, list.GetCount());
    EXPECT_EQ(0, list.GetCapacity());
    EXPECT_EQ(5, list.GetGrowStep());
    EXPECT_EQ(nullptr, list.GetItems());
}

TEST(CvkList, EmptyListIsDestroyedWithoutDeletingAnything) {
    // Nothing to observe but that destroying a list that never had an array
    // neither crashes nor releases a stray pointer (the sanitizer build checks).
    { CvkList<Counted> list; }
    SUCCEED();
}

// Through several growths every element stays in its slot, the new one lands
// in slot count - 1 and every slot above it is null.
TEST(CvkList, KeepsElementsInOrderAcrossGrowths) {
    const int kElements = 60;
    std::vector<int> deaths(kElements, 0);
    std::vector<Counted*> added;
    {
        ProbeList list;
        for (int i = 0; i < kElements; ++i) {
            Counted* element = new Counted(&deaths[i]);
            list.Add(element);
            added.push_back(element);
            ASSERT_EQ(i + 1, list.GetCount());
            for (int slot = 0; slot <= i; ++slot) {
                ASSERT_EQ(added[slot], list.GetAt(slot))
                    << "slot " << slot << " after Add " << i + 1;
            }
            for (int slot = i + 1; slot < list.GetCapacity(); ++slot) {
                ASSERT_EQ(nullptr, list.GetItems()[slot])
                    << "slot " << slot << " after Add " << i + 1;
            }
        }
        for (int i = 0; i < kElements; ++i) ASSERT_EQ(0, deaths[i]) << "element " << i;
    }
    for (int i = 0; i < kElements; ++i) EXPECT_EQ(1, deaths[i]) << "element " << i;
}

TEST(CvkList, NullElementIsCountedAndSkippedOnDestruction) {
    int deaths[2] = {0, 0};
    {
        CvkList<Counted> list;
        list.Add(new Counted(&deaths[0]));
        list.Add(nullptr);
        list.Add(new Counted(&deaths[1]));
        EXPECT_EQ(3, list.GetCount());
        EXPECT_EQ(nullptr, list.GetAt(1));
    }
    EXPECT_EQ(1, deaths[0]);
    EXPECT_EQ(1, deaths[1]);
}

// An element of a derived class is deleted through the virtual destructor.
TEST(CvkList, DeletesElementsThroughTheirVirtualDestructor) {
    class Derived : public Counted {
    public:
        Derived(int* deaths, int* derivedDeaths) : Counted(deaths), derivedDeaths_(derivedDeaths) {}
        ~Derived() override { ++*derivedDeaths_; }

    private:
        int* derivedDeaths_;
    };
    int deaths = 0;
    int derivedDeaths = 0;
    {
        CvkList<Counted> list;
        list.Add(new Derived(&deaths, &derivedDeaths));
    }
    EXPECT_EQ(1, derivedDeaths);
    EXPECT_EQ(1, deaths);
}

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
