/*
 * Checks how the memory buffer manages its block when it grows, shrinks, is fitted exactly,
 * reserved, cleared, reset or destroyed. Several tests write a counting pattern straight into the
 * storage, run one operation, and then compare the start of the block with the pattern to see how
 * much content survived. Many also look for a 0 byte at the index equal to the size. That byte is
 * not part of the content and may lie at the index equal to the capacity, so the block needs room
 * for one byte more than the capacity it reports.
 */
#include <gtest/gtest.h>

#include <string>

#include "media/CvkMemoryBuffer.h"
#include "tests/media/MediaTestHelpers.h"

namespace {

// A buffer of the given size holding 0, 1, 2, ... (mod 251), both positions 0.
void FillCounting(CvkMemoryBuffer& buffer, int size) {
    // The size must be set first, because a new buffer has a null storage pointer. Writing through
    // GetStorage instead of Input leaves both positions where they were.
    buffer.SetSize(size);
    for (int i = 0; i < size; ++i) buffer.GetStorage()[i] = static_cast<unsigned char>(i % 251);
}

// Compares only the first count bytes and does not look at the size, so count must stay within the
// block. The period 251 is not a divisor of 64 or 128, so content shifted by a block would not
// match.
bool HoldsCounting(const CvkMemoryBuffer& buffer, int count) {
    for (int i = 0; i < count; ++i) {
        if (buffer.GetStorage()[i] != static_cast<unsigned char>(i % 251)) return false;
    }
    return true;
}

}  // namespace

TEST(CvkMemoryBuffer, NewBufferHasNoStorage) {
    CvkMemoryBuffer buffer;
    EXPECT_EQ(nullptr, buffer.GetStorage());
    EXPECT_EQ(0, buffer.GetCapacity());
    EXPECT_EQ(0, buffer.GetSize());
}

// The first four capacities are the size rounded up to a multiple of 64: 129 gives 3 * 64 = 192.
// The size 1001 would still fit in 1024, yet the capacity becomes 1332, about a third more than
// asked and no multiple of 64. The rows must stay in rising order, since a smaller size after a
// larger one would keep the larger block.
TEST(CvkMemoryBuffer, CapacityGrowsInBlocksAndByTheGrowthFactor) {
    struct Row {
        int newSize;
        int capacity;
    };
    // SetSize in sequence on one default buffer (block size 64).
    const Row rows[] = {
        {10, 64}, {100, 128}, {129, 192}, {1000, 1024}, {1001, 1332},
    };
    CvkMemoryBuffer buffer;
    for (const Row& row : rows) {
        SCOPED_TRACE("SetSize(" + std::to_string(row.newSize) + ")");
        EXPECT_EQ(row.newSize, buffer.SetSize(row.newSize));
        EXPECT_EQ(row.capacity, buffer.GetCapacity());
        EXPECT_EQ(0, buffer.GetStorage()[row.newSize]);
    }
}

TEST(CvkMemoryBuffer, ReallocationDependsOnTheRoundedTarget) {
    // Capacity 70 and size 60: growing to 65 still reallocates, to 128.
    CvkMemoryBuffer buffer;
    buffer.SetSize(60);
    // Reserve takes 70 as it is, without rounding. 65 would fit in it, but 65 rounded up is 128,
    // which is more than 70, so the block is replaced.
    ASSERT_EQ(70, buffer.Reserve(70));
    EXPECT_EQ(65, buffer.SetSize(65));
    EXPECT_EQ(128, buffer.GetCapacity());
}

// 1024 bytes fill one block exactly; the 0 byte at index 1024 does not cost a second block.
// Growing to 2048 gives exactly two.
TEST(CvkMemoryBuffer, ConstructionWithSizeAndBlockSize) {
    CvkMemoryBuffer buffer(1024, 1024);
    EXPECT_EQ(1024, buffer.GetSize());
    EXPECT_EQ(1024, buffer.GetCapacity());
    EXPECT_EQ(0, buffer.GetStorage()[1024]);
    buffer.SetSize(2048);
    EXPECT_EQ(2048, buffer.GetCapacity());
}

// Input has to create the storage itself here. The 0 byte after the content is not counted, so
// reading 10 bytes returns 3.
TEST(CvkMemoryBuffer, InputIntoANewBufferKeepsANulAfterTheContent) {
    CvkMemoryBuffer buffer;
    EXPECT_EQ(3, buffer.Input("abc", 3));
    EXPECT_EQ(3, buffer.GetSize());
    EXPECT_EQ(64, buffer.GetCapacity());
    EXPECT_EQ(3, InputPosition(buffer));
    EXPECT_EQ(0, buffer.GetStorage()[3]);

    char out[10] = {};
    EXPECT_EQ(3, buffer.Output(out, 10));
    EXPECT_EQ("abc", std::string(out, 3));
}

TEST(CvkMemoryBuffer, ShrinkingKeepsTheStorageAndMovesTheNul) {
    CvkMemoryBuffer buffer;
    // Going from 1000 to 1001 is what brings the capacity to 1332; the two calls belong together.
    buffer.SetSize(1000);
    buffer.SetSize(1001);
    ASSERT_EQ(1332, buffer.GetCapacity());
    const unsigned char* storage = buffer.GetStorage();

    EXPECT_EQ(5, buffer.SetSize(5));
    EXPECT_EQ(1332, buffer.GetCapacity());
    EXPECT_EQ(storage, buffer.GetStorage());
    EXPECT_EQ(5, buffer.GetSize());
    EXPECT_EQ(0, buffer.GetStorage()[5]);
}

// Size 0 can still keep 100 bytes, because the 0 byte lands on index 0, where the pattern is 0
// too. For 150 only the first 100 bytes are compared. A negative size changes nothing, so the
// capacity stays at 128.
TEST(CvkMemoryBuffer, SetSizeExactFitsTheStorageAndKeepsTheContent) {
    struct Case {
        int newSize;
        int result;
        int capacity;
        int size;
        int kept;
    };
    // From a buffer of 100 counting bytes.
    const Case cases[] = {
        {20, 20, 20, 20, 20},
        {100, 100, 100, 100, 100},
        {150, 150, 150, 150, 100},
        // 0 refits the storage to the old size instead of releasing it.
        {0, 0, 100, 0, 100},
        {-1, -1, 128, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("SetSizeExact(" + std::to_string(c.newSize) + ")");
        CvkMemoryBuffer buffer;
        FillCounting(buffer, 100);
        ASSERT_EQ(128, buffer.GetCapacity());

        EXPECT_EQ(c.result, buffer.SetSizeExact(c.newSize));
        EXPECT_EQ(c.capacity, buffer.GetCapacity());
        EXPECT_EQ(c.size, buffer.GetSize());
        // This stops the test on a null block, which the next two checks would read through.
        ASSERT_NE(nullptr, buffer.GetStorage());
        EXPECT_TRUE(HoldsCounting(buffer, c.kept));
        EXPECT_EQ(0, buffer.GetStorage()[c.size]);
    }
}

TEST(CvkMemoryBuffer, ReserveAlwaysReplacesTheBlock) {
    CvkMemoryBuffer buffer;
    FillCounting(buffer, 100);
    const unsigned char* before = buffer.GetStorage();

    // The capacity is already 128, so only the address can show that the block was replaced. The
    // two addresses are sure to differ only if the old block is still held while the new one is
    // allocated.
    EXPECT_EQ(128, buffer.Reserve(128));
    EXPECT_NE(before, buffer.GetStorage());
    EXPECT_TRUE(HoldsCounting(buffer, 100));
    // 0 stands for the current size.
    EXPECT_EQ(100, buffer.Reserve(0));
    EXPECT_EQ(100, buffer.GetSize());
    EXPECT_TRUE(HoldsCounting(buffer, 100));
}

TEST(CvkMemoryBuffer, ReserveBelowTheSizeCutsTheContentToTheBlock) {
    CvkMemoryBuffer buffer;
    FillCounting(buffer, 100);
    EXPECT_EQ(10, buffer.Reserve(10));
    EXPECT_EQ(10, buffer.GetSize());
    EXPECT_TRUE(HoldsCounting(buffer, 10));
    EXPECT_EQ(0, buffer.GetStorage()[10]);
    unsigned char out[100];
    // If the position cannot be set to 0, the expression gives -1 and the check fails. Otherwise
    // Output is asked for 100 bytes and must return the 10 that are left.
    EXPECT_EQ(10, buffer.OutputSide().SetPosition(0) == 0 ? buffer.Output(out, 100) : -1);
}

TEST(CvkMemoryBuffer, ClearReleasesTheStorageAndResetsBothPositions) {
    CvkMemoryBuffer buffer;
    FillCounting(buffer, 300);
    buffer.InputSide().SetPosition(200);
    buffer.OutputSide().SetPosition(100);

    EXPECT_EQ(0, buffer.Clear());
    EXPECT_EQ(nullptr, buffer.GetStorage());
    EXPECT_EQ(0, buffer.GetCapacity());
    EXPECT_EQ(0, buffer.GetSize());
    EXPECT_EQ(0, InputPosition(buffer));
    EXPECT_EQ(0, OutputPosition(buffer));

    // Cleared twice, then used again as new.
    EXPECT_EQ(0, buffer.Clear());
    // The capacity of 64 below shows that growth starts over from no storage, not from the earlier
    // capacity.
    EXPECT_EQ(2, buffer.Input("hi", 2));
    EXPECT_EQ("hi", Content(buffer));
    EXPECT_EQ(64, buffer.GetCapacity());
}

TEST(CvkMemoryBuffer, ResetReleasesTheStorageAndTheBufferStaysUsable) {
    // The block must go with the reset, not be forgotten: the sanitizer build
    // reports it as a leak otherwise, and a later destruction must not free it
    // a second time.
    CvkMemoryBuffer buffer;
    FillCounting(buffer, 500);
    buffer.InputSide().SetPosition(10);

    EXPECT_EQ(0, buffer.Reset());
    EXPECT_EQ(nullptr, buffer.GetStorage());
    EXPECT_EQ(0, buffer.GetCapacity());
    EXPECT_EQ(0, buffer.GetSize());
    EXPECT_EQ(0, InputPosition(buffer));

    EXPECT_EQ(3, buffer.Input("abc", 3));
    EXPECT_EQ("abc", Content(buffer));
    // Reset releases the new block, so the Clear after it meets a buffer without storage and must
    // still return 0.
    EXPECT_EQ(0, buffer.Reset());
    EXPECT_EQ(0, buffer.Clear());
}

// Deleting through the root type reaches the buffer's destructor only if the root's destructor is
// virtual. There is no expectation to fail here: a lost block shows only under a leak checker.
TEST(CvkMemoryBuffer, DestructionThroughTheObjectRootReleasesTheStorage) {
    CvkObject* object = new CvkMemoryBuffer(5000, 64);
    delete object;
}
