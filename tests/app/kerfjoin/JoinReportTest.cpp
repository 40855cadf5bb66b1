/*
 * Checks the text that FormatByteCount and GetPieceCountText put into the caller's buffer, against
 * one table of values and expected strings for each.
 */
#include <gtest/gtest.h>
#include <stdint.h>

#include "app/kerfjoin/JoinReport.h"

namespace {

// Byte counts past 32 bits, where a 32-bit printf would go wrong.
TEST(JoinReport, ByteCountsAndPieceCounts) {
    const struct {
        int64_t count;
        const char* digits;
    } kCounts[] = {
        {0, "0"},
        {7, "7"},
        {4294967296, "4294967296"},
        {INT64_MAX, "9223372036854775807"},
    };
    for (const auto& row : kCounts) {
        // The longest row, INT64_MAX, needs 19 digits and the terminating NUL, 20 of the 24 bytes.
        char text[24];
        FormatByteCount(row.count, text);
        EXPECT_STREQ(row.digits, text);
    }
    // The row for 1 pins the singular; 1000 takes the plural and no thousands separator.
    const struct {
        int count;
        const char* text;
    } kPieces[] = {{1, "1 piece"}, {2, "2 pieces"}, {1000, "1000 pieces"}};
    for (const auto& row : kPieces) {
        char text[24];
        GetPieceCountText(row.count, text);
        EXPECT_STREQ(row.text, text);
    }
}

}  // namespace
