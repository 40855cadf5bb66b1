/*
 * Runs ParsePieceSize over a table of argument texts and expects a number from 1 to INT_MAX for
 * each, even for text that holds no number.
 */
#include <gtest/gtest.h>
#include <limits.h>

#include "app/kerfcut/PieceSize.h"

namespace {

struct SizeCase {
    const char* text;
    int expected;
};

// Text after the digits is ignored, so "500MB" gives 500; zero, negative numbers and text without
// a leading number all give 1.
const SizeCase kCases[] = {
    {"500", 500},
    {"0", 1},
    {"1", 1},
    {"2", 2},
    {"-5", 1},
    {"abc", 1},
    {"", 1},
    {"500MB", 500},
    {" 12", 12},
    {"\t7", 7},
    {"+9", 9},
    {"3000", 3000},
    {"2147483647", INT_MAX},
    // Beyond a 32-bit int: the largest int, never an overflow.
    {"2147483648", INT_MAX},
    {"99999999999999999999", INT_MAX},
    {"-99999999999999999999", 1},
};

TEST(ParsePieceSize, ReadsLeadingNumberAsMiB) {
    for (const SizeCase& c : kCases) {
        EXPECT_EQ(c.expected, ParsePieceSize(c.text)) << "argument \"" << c.text << "\"";
    }
}

}  // namespace
