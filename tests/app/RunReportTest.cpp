#include <gtest/gtest.h>
#include <string.h>
#include <time.h>

#include "app/RunReport.h"
#include "core/CvkString.h"

namespace {

time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
    struct tm local = {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return mktime(&local);
}

struct StampCase {
    int year, month, day, hour, minute, second;
    const char* expected;
};

// Local time fields, whatever the machine's zone, and always the fixed suffix.
const StampCase kCases[] = {
    {2006, 3, 5, 14, 3, 9, "Sun, 5 Mar 2006 14:03:09 +0900"},
    {2006, 1, 23, 0, 0, 0, "Mon, 23 Jan 2006 00:00:00 +0900"},
    {1999, 12, 31, 23, 59, 59, "Fri, 31 Dec 1999 23:59:59 +0900"},
    {2026, 7, 1, 9, 5, 7, "Wed, 1 Jul 2026 09:05:07 +0900"},
    // Past the end of 32-bit clocks (2038-01-19 03:14:07 UTC).
    {2038, 1, 19, 3, 14, 8, "Tue, 19 Jan 2038 03:14:08 +0900"},
    {2106, 2, 7, 6, 28, 16, "Sun, 7 Feb 2106 06:28:16 +0900"},
};

TEST(FormatTimestamp, LocalFieldsAndFixedZone) {
    for (const StampCase& c : kCases) {
        CvkString text("old");
        FormatTimestamp(LocalTime(c.year, c.month, c.day, c.hour, c.minute, c.second), text);
        EXPECT_STREQ(c.expected, text.GetText());
    }
}

// A clock value that needs more than 32 bits: 2100-01-01 12:00:00 UTC, the
// same day in every zone within twelve hours of UTC.
TEST(FormatTimestamp, ClockBeyond32Bits) {
    static_assert(sizeof(time_t) == 8, "the clock is read in 64 bits");
    CvkString text;
    FormatTimestamp(static_cast<time_t>(4102488000ll), text);
    EXPECT_EQ(0, strncmp("Fri, 1 Jan 2100 ", text.GetText(), 16)) << text.GetText();
    EXPECT_STREQ(" +0900", text.GetText() + text.GetLength() - 6);
}

TEST(FormatTimestamp, UnconvertibleClockGivesPlainText) {
    time_t clock = static_cast<time_t>(-1);
    if (sizeof(time_t) > 4) clock = static_cast<time_t>(0x7FFFFFFFFFFFFFFFll);
    if (localtime(&clock) != nullptr) GTEST_SKIP() << "this C library converts every clock value";
    CvkString text;
    FormatTimestamp(clock, text);
    EXPECT_STREQ("(unknown time)", text.GetText());
}

}  // namespace
