// The 4-byte big-endian integers of the stream interfaces.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "media/CvkInputStream.h"
#include "media/CvkMemoryBuffer.h"
#include "media/CvkOutputStream.h"
#include "tests/media/MediaTestHelpers.h"

TEST(CvkStreamInteger, InputInt32PutsTheMostSignificantByteFirst) {
    struct Case {
        int value;
        std::string bytes;
    };
    // The explicit length 4 keeps the three leading zero bytes, which a plain C string would stop
    // at.
    const Case cases[] = {
        {0x12345678, "\x12\x34\x56\x78"},
        {1, std::string("\0\0\0\x01", 4)},
        {-2, "\xFF\xFF\xFF\xFE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CvkMemoryBuffer buffer;
        CvkInputStream& stream = buffer;
        // InputInt32 returns the stream itself, which is what lets the next test chain its calls.
        EXPECT_EQ(&stream, &stream.InputInt32(c.value));
        EXPECT_EQ(c.bytes, Content(buffer));
    }
}

TEST(CvkStreamInteger, OutputInt32ReadsBackWhatInputInt32Put) {
    CvkMemoryBuffer buffer;
    buffer.InputInt32(-300).InputInt32(0x7FFFFFFF);
    int first = 0;
    int second = 0;
    // Reading starts at the first byte although the input position already stands at 8.
    buffer.OutputInt32(first).OutputInt32(second);
    EXPECT_EQ(-300, first);
    EXPECT_EQ(0x7FFFFFFF, second);
}

TEST(CvkStreamInteger, AShortStreamLeavesAPresetMinusOneNegative) {
    CvkMemoryBuffer buffer;
    buffer.Input("\x00\x05", 2);
    int value = -1;
    buffer.OutputInt32(value);
    // Only two bytes arrive and they stay unswapped at the front of value: 00 05 FF FF, on a
    // little-endian machine 0xFFFF0500, still negative.
    EXPECT_LT(value, 0);
    EXPECT_EQ(0, memcmp(&value, "\x00\x05", 2));
}
