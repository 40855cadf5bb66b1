// The cursor, stream and size rules every buffer shares, exercised through the
// memory buffer (whose storage needs no set-up).
#include <gtest/gtest.h>

#include <string>

#include "media/CvkBuffer.h"
#include "media/CvkMemoryBuffer.h"
#include "media/CvkWinFile.h"
#include "tests/media/MediaTestHelpers.h"

namespace {

// Records which resize SetSize chose.
class ResizeProbe : public CvkMemoryBuffer {
public:
    // Each resize appends to this text, so a second or wrong call inside one SetSize shows up as
    // well as a missing one.
    std::string calls;

protected:
    // Both overrides log first and then hand on to the real resize, so size and storage change as
    // they do in a plain memory buffer.
    int Grow(int newSize) override {
        calls += "Grow(" + std::to_string(newSize) + ")";
        return CvkMemoryBuffer::Grow(newSize);
    }
    int Shrink(int newSize) override {
        calls += "Shrink(" + std::to_string(newSize) + ")";
        return CvkMemoryBuffer::Shrink(newSize);
    }
};

}  // namespace

// With nothing held, Output returns 0, and the uninitialised byte is never read.
TEST(CvkBuffer, NewBufferIsEmptyWithBothPositionsAtZero) {
    CvkMemoryBuffer buffer;
    char byte;
    EXPECT_EQ(0, buffer.GetSize());
    EXPECT_EQ(0, InputPosition(buffer));
    EXPECT_EQ(0, OutputPosition(buffer));
    EXPECT_EQ(0, buffer.Output(&byte, 1));
}

// The code is asked for through the CvkObject root on two buffers with different storage. The file
// is never opened, so the answer does not depend on an open file.
TEST(CvkBuffer, EveryBufferHasTypeCode65) {
    CvkMemoryBuffer memory;
    CvkWinFile file;
    EXPECT_EQ(65, static_cast<CvkObject&>(memory).GetTypeCode());
    EXPECT_EQ(65, static_cast<CvkObject&>(file).GetTypeCode());
}

// A move returns the position it leaves behind. A move out of range is refused whole, not cut to
// the nearest end: from 4, +7 would give 11 in a buffer of 10, so the answer is 4 and not 10. The
// size itself is a valid position.
TEST(CvkBuffer, CursorMovesAreBoundedByTheSize) {
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        int (*move)(CvkBuffer&);
        int expected;
    };
    // From a buffer of size 10 with both positions at 4.
    const Case cases[] = {
        {"input SetPosition(size)", [](CvkBuffer& b) { return b.InputSide().SetPosition(10); }, 10},
        {"input SetPosition(size+1)", [](CvkBuffer& b) { return b.InputSide().SetPosition(11); },
         4},
        {"input SetPosition(-1)", [](CvkBuffer& b) { return b.InputSide().SetPosition(-1); }, 4},
        {"output SetPosition(size)", [](CvkBuffer& b) { return b.OutputSide().SetPosition(10); },
         10},
        {"output SetPosition(size+1)", [](CvkBuffer& b) { return b.OutputSide().SetPosition(11); },
         4},
        {"output SetPosition(-1)", [](CvkBuffer& b) { return b.OutputSide().SetPosition(-1); }, 4},
        {"MovePosition(+6) to the end", [](CvkBuffer& b) { return b.InputSide().MovePosition(6); },
         10},
        {"MovePosition(+7) past the end",
         [](CvkBuffer& b) { return b.InputSide().MovePosition(7); }, 4},
        {"MovePosition(-5) before 0", [](CvkBuffer& b) { return b.OutputSide().MovePosition(-5); },
         4},
        {"MovePosition wrapping to negative",
         [](CvkBuffer& b) { return b.InputSide().MovePosition(0x7FFFFFFF); }, 4},
    };
    // SetSize has to come before the two SetPosition calls, because an empty buffer would refuse
    // position 4. A fresh buffer for each case keeps the cases independent of their order.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CvkMemoryBuffer buffer;
        buffer.SetSize(10);
        buffer.InputSide().SetPosition(4);
        buffer.OutputSide().SetPosition(4);
        EXPECT_EQ(c.expected, c.move(buffer));
        EXPECT_EQ(10, buffer.GetSize());
    }
}

// The positions 3 and 7 differ, so a position shared by both sides would fail one of the two
// checks.
TEST(CvkBuffer, EachSideMovesOnlyItsOwnPosition) {
    CvkMemoryBuffer buffer;
    buffer.SetSize(10);
    buffer.InputSide().SetPosition(3);
    buffer.OutputSide().SetPosition(7);
    EXPECT_EQ(3, InputPosition(buffer));
    EXPECT_EQ(7, OutputPosition(buffer));
}

// Input starts at 5, the old size, and writes 3 bytes, so size and input position both end at 8.
TEST(CvkBuffer, InputAtTheEndGrowsTheMediumAndMovesOnlyTheInputPosition) {
    CvkMemoryBuffer buffer;
    Hold(buffer, "abcde");
    buffer.InputSide().SetPosition(5);
    buffer.OutputSide().SetPosition(2);

    EXPECT_EQ(3, buffer.Input("fgh", 3));
    EXPECT_EQ(8, buffer.GetSize());
    EXPECT_EQ(8, InputPosition(buffer));
    EXPECT_EQ(2, OutputPosition(buffer));
    EXPECT_EQ("abcdefgh", Content(buffer));
}

// The write covers bytes 1 and 2 and ends at 3, short of the size 5, so the size stays.
TEST(CvkBuffer, InputInsideTheContentOverwritesWithoutGrowing) {
    CvkMemoryBuffer buffer;
    Hold(buffer, "abcde");
    buffer.InputSide().SetPosition(1);
    EXPECT_EQ(2, buffer.Input("XY", 2));
    EXPECT_EQ(5, buffer.GetSize());
    EXPECT_EQ("aXYde", Content(buffer));
}

// From position 2 of 5 only 3 bytes are left, so a request for 16 returns 3. The next call starts
// at the end and returns 0.
TEST(CvkBuffer, OutputStopsAtTheSize) {
    CvkMemoryBuffer buffer;
    Hold(buffer, "abcde");
    buffer.OutputSide().SetPosition(2);
    char out[16] = {};

    EXPECT_EQ(3, buffer.Output(out, sizeof out));
    EXPECT_EQ("cde", std::string(out, 3));
    EXPECT_EQ(5, OutputPosition(buffer));
    EXPECT_EQ(0, buffer.Output(out, sizeof out));
    EXPECT_EQ(0, InputPosition(buffer));
}

// A negative length counts as nothing to transfer: the result is 0, not -1.
TEST(CvkBuffer, NegativeLengthsMoveNothing) {
    CvkMemoryBuffer buffer;
    Hold(buffer, "abc");
    char out[4];
    EXPECT_EQ(0, buffer.Input("x", -1));
    EXPECT_EQ(0, buffer.Output(out, -1));
    EXPECT_EQ(3, buffer.GetSize());
    EXPECT_EQ(0, InputPosition(buffer));
    EXPECT_EQ(0, OutputPosition(buffer));
}

// Position 4 lies beyond size 3, so the call is refused before anything changes, and the input
// position stays at 1 instead of moving to 4.
TEST(CvkBuffer, InputAtRefusesPositionsBeyondTheSizeAndAppendsAtIt) {
    CvkMemoryBuffer buffer;
    Hold(buffer, "abc");
    buffer.InputSide().SetPosition(1);

    EXPECT_EQ(0, buffer.InputAt("xy", 2, 4));
    EXPECT_EQ(3, buffer.GetSize());
    EXPECT_EQ(1, InputPosition(buffer));
    EXPECT_EQ("abc", Content(buffer));

    // Position 3 equals the size, so this appends. The input position ends after the write, at 3 +
    // 2 = 5, and does not go back to 1.
    EXPECT_EQ(2, buffer.InputAt("xy", 2, 3));
    EXPECT_EQ("abcxy", Content(buffer));
    EXPECT_EQ(5, InputPosition(buffer));
}

// The refused read at 6 leaves the output position at 0. The read at 3 moves it to 3 + 2 = 5.
TEST(CvkBuffer, OutputAtReadsFromThePositionAndRefusesBeyondTheSize) {
    CvkMemoryBuffer buffer;
    Hold(buffer, "abcde");
    char out[8] = {};

    EXPECT_EQ(0, buffer.OutputAt(out, 2, 6));
    EXPECT_EQ(0, OutputPosition(buffer));
    EXPECT_EQ(2, buffer.OutputAt(out, 2, 3));
    EXPECT_EQ("de", std::string(out, 2));
    EXPECT_EQ(5, OutputPosition(buffer));
}

// An equal size goes to Shrink, so 10 on a buffer of 10 logs "Shrink(10)". A negative size reaches
// neither method, returns -1 and leaves the size at 10.
TEST(CvkBuffer, SetSizeChoosesGrowOnlyForALargerSize) {
    struct Case {
        int newSize;
        const char* calls;
        int result;
    };
    // From a buffer of size 10.
    const Case cases[] = {
        {11, "Grow(11)", 11}, {10, "Shrink(10)", 10}, {3, "Shrink(3)", 3},
        {0, "Shrink(0)", 0},  {-1, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newSize);
        ResizeProbe buffer;
        buffer.SetSize(10);
        buffer.InputSide().SetPosition(4);
        buffer.OutputSide().SetPosition(6);
        // Setting up the size 10 has already logged a Grow, which must not count towards the call
        // under test.
        buffer.calls.clear();

        EXPECT_EQ(c.result, buffer.SetSize(c.newSize));
        EXPECT_EQ(c.calls, buffer.calls);
        EXPECT_EQ(c.newSize < 0 ? 10 : c.newSize, buffer.GetSize());
        EXPECT_EQ(4, InputPosition(buffer));
        EXPECT_EQ(6, OutputPosition(buffer));
    }
}

// Shrinking does not pull positions back, so both end up past the size 3. Output there returns 0.
// Input at 6 extends the size to 6 + 2 = 8. Bytes 3 to 5, between the old end and the write, are
// not checked here, so the test settles nothing about their values.
TEST(CvkBuffer, ShrinkingLeavesPositionsBeyondTheNewSize) {
    CvkMemoryBuffer buffer;
    Hold(buffer, "abcdefgh");
    buffer.InputSide().SetPosition(6);
    buffer.OutputSide().SetPosition(7);

    buffer.SetSize(3);
    char out[4];
    EXPECT_EQ(6, InputPosition(buffer));
    EXPECT_EQ(7, OutputPosition(buffer));
    EXPECT_EQ(0, buffer.Output(out, 1));

    // Input there first grows the medium to cover the write.
    EXPECT_EQ(2, buffer.Input("xy", 2));
    EXPECT_EQ(8, buffer.GetSize());
    EXPECT_EQ(8, InputPosition(buffer));
    EXPECT_EQ("abc", Content(buffer).substr(0, 3));
    EXPECT_EQ("xy", Content(buffer).substr(6));
}

// Each route calls Reset through a different base or side of the same object. All of them must end
// in the memory buffer's own Reset, since a base version that only set size and positions to 0
// would lose the block.
TEST(CvkBuffer, ResetThroughAnyInterfaceResetsTheWholeObject) {
    struct Route {
        const char* name;
        int (*reset)(CvkMemoryBuffer&);
    };
    const Route routes[] = {
        {"the buffer", [](CvkMemoryBuffer& b) { return b.Reset(); }},
        {"CvkBuffer", [](CvkMemoryBuffer& b) { return static_cast<CvkBuffer&>(b).Reset(); }},
        {"the input stream",
         [](CvkMemoryBuffer& b) { return static_cast<CvkInputStream&>(b).Reset(); }},
        {"the input side", [](CvkMemoryBuffer& b) { return b.InputSide().Reset(); }},
        {"the input side's cursor",
         [](CvkMemoryBuffer& b) {
             // The cast starts from the input side, which settles whose cursor is meant; the
             // output side has its own route below.
             return static_cast<CvkLowLevelStraightMedia&>(b.InputSide()).Reset();
         }},
        {"the output side", [](CvkMemoryBuffer& b) { return b.OutputSide().Reset(); }},
        {"the output side's cursor",
         [](CvkMemoryBuffer& b) {
             return static_cast<CvkLowLevelStraightMedia&>(b.OutputSide()).Reset();
         }},
        {"the output stream",
         [](CvkMemoryBuffer& b) { return static_cast<CvkOutputStream&>(b).Reset(); }},
        {"the IO medium",
         [](CvkMemoryBuffer& b) { return static_cast<CvkIOStraightMedia&>(b).Reset(); }},
    };
    // The content and the two nonzero positions give every check after the reset something to
    // detect: without them a route that did nothing would pass.
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        CvkMemoryBuffer buffer;
        Hold(buffer, std::string(200, 'z'));
        buffer.InputSide().SetPosition(150);
        buffer.OutputSide().SetPosition(120);

        EXPECT_EQ(0, route.reset(buffer));
        EXPECT_EQ(0, buffer.GetSize());
        EXPECT_EQ(0, InputPosition(buffer));
        EXPECT_EQ(0, OutputPosition(buffer));
        // The memory buffer's own Reset ran: the block went with it (a leak
        // here shows under the sanitizer build).
        EXPECT_EQ(nullptr, buffer.GetStorage());
        EXPECT_EQ(0, buffer.GetCapacity());
    }
}
