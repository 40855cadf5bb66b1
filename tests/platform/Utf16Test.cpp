// UTF-16 units to UTF-8 and UTF-8 read back, at the limits of each form
// and at the surrogates, the same on both builds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Utf16.h"

namespace {

// Two tables with literal bytes fix what each direction accepts and refuses, and a sweep over the
// code points then ties ReadUtf8 to AppendUtf8. An error that both shared would pass the sweep, so
// the tables are needed beside it. The tests share no state and can run in any order.
struct Utf16Case {
    const char* label;
    std::vector<uint16_t> units;
    bool converts;
    // Compared for refused rows too: {'a', 0xD800} must give an empty string, not the "a" before
    // the fault.
    std::string utf8;
};

TEST(Utf16, ToUtf8ByTheSurrogateRules) {
    // A pair adds its two ten-bit halves to 0x10000: 0xD83D, 0xDE00 is 0x10000 + 0xF400 + 0x200 =
    // 0x1F600.
    const Utf16Case rows[] = {
        {"nothing", {}, true, ""},
        {"ASCII", {'a', 0x7F}, true, "a\x7F"},
        {"two bytes, lowest", {0x80}, true, "\xC2\x80"},
        {"two bytes, highest", {0x7FF}, true, "\xDF\xBF"},
        {"three bytes, lowest", {0x800}, true, "\xE0\xA0\x80"},
        {"below the surrogates", {0xD7FF}, true, "\xED\x9F\xBF"},
        {"above the surrogates", {0xE000}, true, "\xEE\x80\x80"},
        {"highest single unit", {0xFFFF}, true, "\xEF\xBF\xBF"},
        {"0x5C second byte's character", {0x8868}, true, "\xE8\xA1\xA8"},
        {"lowest pair", {0xD800, 0xDC00}, true, "\xF0\x90\x80\x80"},
        {"highest pair", {0xDBFF, 0xDFFF}, true, "\xF4\x8F\xBF\xBF"},
        {"pair between letters", {'a', 0xD83D, 0xDE00, 'z'}, true, "a\xF0\x9F\x98\x80z"},
        {"high surrogate at the end", {'a', 0xD800}, false, ""},
        {"high surrogate before a letter", {0xDBFF, 'a'}, false, ""},
        {"two high surrogates", {0xD800, 0xD800, 0xDC00}, false, ""},
        {"low surrogate alone", {0xDC00}, false, ""},
        {"low surrogate after a letter", {'a', 0xDFFF}, false, ""},
        {"pair reversed", {0xDC00, 0xD800}, false, ""},
    };
    for (const Utf16Case& row : rows) {
        // Starts non-empty, so a call that appends, or leaves old text behind on refusal, fails
        // its row.
        std::string utf8 = "x";
        EXPECT_EQ(row.converts ? 1 : 0, Utf16ToUtf8(row.units.data(), row.units.size(), utf8))
            << row.label;
        EXPECT_EQ(row.utf8, utf8) << row.label;
    }
}

struct Utf8Case {
    const char* label;
    // A std::string keeps its length, so the NUL row really holds one byte.
    std::string bytes;
    long codePoint;  // -1: not UTF-8
    // Set on refusal too: "\xF0\x90z" takes 2, which leaves the z to be read next.
    int taken;
};

TEST(Utf16, ReadsUtf8AsItsShortestForm) {
    // Overlong example: E0 81 81 carries 0x41, which fits one byte, so it is refused with all
    // three bytes taken.
    const Utf8Case rows[] = {
        {"NUL", std::string("\0", 1), 0, 1},
        {"ASCII", "a", 'a', 1},
        {"two bytes, lowest", "\xC2\x80", 0x80, 2},
        {"two bytes, highest", "\xDF\xBF", 0x7FF, 2},
        {"three bytes, lowest", "\xE0\xA0\x80", 0x800, 3},
        {"highest single unit", "\xEF\xBF\xBF", 0xFFFF, 3},
        {"four bytes, lowest", "\xF0\x90\x80\x80", 0x10000, 4},
        {"highest code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"only the first form is read", "ab", 'a', 1},
        {"continuation byte alone", "\x80", -1, 1},
        {"C0 starts only overlong forms", "\xC0\x80", -1, 1},
        {"F5 starts only values past the end", "\xF5\x80\x80\x80", -1, 1},
        {"overlong three-byte form", "\xE0\x81\x81", -1, 3},
        {"overlong four-byte form", "\xF0\x8F\xBF\xBF", -1, 4},
        {"high surrogate", "\xED\xA0\x80", -1, 3},
        {"low surrogate", "\xED\xBF\xBF", -1, 3},
        {"past U+10FFFF", "\xF4\x90\x80\x80", -1, 4},
        {"cut short by the end", "\xE8\xA1", -1, 2},
        {"cut short by a letter", "\xF0\x90z", -1, 2},
    };
    for (const Utf8Case& row : rows) {
        int taken = 0;
        EXPECT_EQ(row.codePoint, ReadUtf8(row.bytes.data(), row.bytes.size(), taken)) << row.label;
        EXPECT_EQ(row.taken, taken) << row.label;
    }
}

// Every code point outside the surrogates, by UTF-8 and back: AppendUtf8
// and ReadUtf8 are each other's inverse.
TEST(Utf16, Utf8FormsReadBack) {
    for (uint32_t c = 0; c < 0x110000; ++c) {
        // Surrogates have no valid form to read back; the table above expects -1 for them.
        if (c >= 0xD800 && c < 0xE000) continue;
        // Fresh for each code point, since its whole size is compared with taken.
        std::string utf8;
        AppendUtf8(utf8, c);
        int taken = 0;
        ASSERT_EQ(static_cast<long>(c), ReadUtf8(utf8.data(), utf8.size(), taken)) << c;
        ASSERT_EQ(static_cast<int>(utf8.size()), taken) << c;
    }
}

}  // namespace
