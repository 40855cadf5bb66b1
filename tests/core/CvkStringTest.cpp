/*
 * Checks a string that owns one zero-terminated block of bytes: null counts as empty text, and a
 * source inside the string's own block is allowed.
 */
#include <gtest/gtest.h>
#include <string.h>

#include "core/CvkString.h"

namespace {

TEST(CvkString, EmptyTextsAreValidBlocks) {
    CvkString fresh;
    EXPECT_EQ(0, fresh.GetLength());
    EXPECT_TRUE(fresh.IsEmpty());
    ASSERT_NE(nullptr, fresh.GetText());
    EXPECT_EQ('\0', fresh.GetText()[0]);

    CvkString fromNull(nullptr);
    EXPECT_TRUE(fromNull.IsEmpty());
    CvkString text("abc");
    text.Set(nullptr);
    EXPECT_TRUE(text.IsEmpty());
    text.Set("abc").Append(nullptr);
    EXPECT_STREQ("abc", text.GetText());
    text.Empty();
    EXPECT_TRUE(text.IsEmpty());
}

TEST(CvkString, SetAndAppendFromItsOwnText) {
    CvkString text("ab");
    const char* block = text.GetText();
    text.Set(text);
    EXPECT_EQ(block, text.GetText()) << "set from itself keeps its block";
    EXPECT_STREQ("ab", text.GetText());

    text.Append(text.GetText());
    EXPECT_STREQ("abab", text.GetText());
    // The source lies in the block being replaced: offset 2 of "abab" must still be read as "ab".
    text.Set(text.GetText() + 2);
    EXPECT_STREQ("ab", text.GetText()) << "a text inside the string's own block";
}

TEST(CvkString, AllocateGivesAWritableEmptyBlock) {
    CvkString text("old");
    // The size includes the terminator: 32 characters and index 32 for the zero. The length then
    // follows from what was written.
    text.Allocate(33);
    EXPECT_EQ(0, text.GetLength());
    memset(text.GetText(), 'x', 32);
    text.GetText()[32] = '\0';
    EXPECT_EQ(32, text.GetLength());
}

TEST(CvkString, LengthCountsBytes) { EXPECT_EQ(2, CvkString("\x82\xA0").GetLength()); }

TEST(CvkString, AttachTakesOverAHeapText) {
    char* block = new char[4];
    strcpy(block, "xyz");
    CvkString text("old");
    text.Attach(block);
    EXPECT_EQ(block, text.GetText());
}

struct HashCase {
    const char* text;
    unsigned divisor;
    unsigned expected;
};

// Byte n has weight n: 97 + 2 * 98 + 3 * 99 = 590. Divisor 2 leaves the third byte out, so 293 % 2
// = 1. A negative sum wraps to unsigned first: 4294967296 - 318 = 4294966978, and % 1000 gives
// 978.
const HashCase kHashes[] = {
    {"abc", 1000, 590}, {"abc", 2, 1},            // only a and b count: 97 + 2 * 98
    {"", 7, 0},         {"\x82\xA0", 1000, 978},  // bytes count signed: -126 - 2 * 96 = -318
    {"abc", 1, 0},
};

TEST(CvkString, GetHashIsAWeightedSignedByteSum) {
    for (const HashCase& c : kHashes) {
        EXPECT_EQ(c.expected, CvkString(c.text).GetHash(c.divisor))
            << "\"" << c.text << "\" % " << c.divisor;
    }
}

}  // namespace
