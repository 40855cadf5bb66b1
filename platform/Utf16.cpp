/*
 * Converts between code points and their UTF-8 and UTF-16 forms. The two readers return a code
 * point, or -1 for a malformed form, and report through taken how many units to step over. The
 * whole-buffer conversion feeds each code point from the UTF-16 reader to the UTF-8 writer and
 * gives up at the first lone surrogate.
 */
#include "platform/Utf16.h"

namespace {

const uint32_t kHighSurrogate = 0xD800;
const uint32_t kLowSurrogate = 0xDC00;
const uint32_t kPastSurrogates = 0xE000;
const uint32_t kFirstPairedPoint = 0x10000;
const uint32_t kPastUnicode = 0x110000;

bool IsHighSurrogate(uint32_t unit) { return unit >= kHighSurrogate && unit < kLowSurrogate; }

bool IsLowSurrogate(uint32_t unit) { return unit >= kLowSurrogate && unit < kPastSurrogates; }

}  // namespace

// Does not check c, so callers must rule out surrogates and values past U+10FFFF first.
void AppendUtf8(std::string& utf8, uint32_t c) {
    if (c < 0x80) {
        utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
        utf8 += static_cast<char>(0xC0 | (c >> 6));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < kFirstPairedPoint) {
        utf8 += static_cast<char>(0xE0 | (c >> 12));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        utf8 += static_cast<char>(0xF0 | (c >> 18));
        utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Needs length of at least 1. On -1, taken covers the lead byte and the continuation bytes
// accepted so far: E2 82 41 gives 2, leaving 41 to be read next.
long ReadUtf8(const char* bytes, size_t length, int& taken) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char first = p[0];
    taken = 1;
    if (first < 0x80) return first;
    // The lead bytes that may start a form: C0 and C1 could start only
    // overlong ones, F5 and above only values past U+10FFFF.
    int more;
    uint32_t c;
    uint32_t least;
    if (first >= 0xC2 && first <= 0xDF) {
        more = 1, c = first & 0x1F, least = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        more = 2, c = first & 0x0F, least = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        more = 3, c = first & 0x07, least = kFirstPairedPoint;
    } else {
        return -1;
    }
    for (int k = 1; k <= more; ++k) {
        if (static_cast<size_t>(k) >= length || (p[k] & 0xC0) != 0x80) return -1;
        c = (c << 6) | (p[k] & 0x3F);
        taken = k + 1;
    }
    // Well-formed bits can still be invalid: E0 80 80 yields 0, below its least of 0x800, and ED
    // A0 80 yields the surrogate 0xD800.
    if (c < least || (c >= kHighSurrogate && c < kPastSurrogates) || c >= kPastUnicode) return -1;
    return static_cast<long>(c);
}

long ReadUtf16(const uint16_t* units, size_t count, int& taken) {
    const uint32_t first = units[0];
    taken = 1;
    if (IsLowSurrogate(first)) return -1;
    if (!IsHighSurrogate(first)) return static_cast<long>(first);
    if (count < 2 || !IsLowSurrogate(units[1])) return -1;
    taken = 2;
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return static_cast<long>(kFirstPairedPoint + ((first - kHighSurrogate) << 10) +
                             (units[1] - kLowSurrogate));
}

// Empty input returns 1 with an empty string, so only the result tells it from failure.
int Utf16ToUtf8(const uint16_t* units, size_t count, std::string& utf8) {
    utf8.clear();
    for (size_t i = 0; i < count;) {
        int taken = 0;
        const long c = ReadUtf16(units + i, count - i, taken);
        if (c < 0) {
            utf8.clear();
            return 0;
        }
        AppendUtf8(utf8, static_cast<uint32_t>(c));
        i += static_cast<size_t>(taken);
    }
    return 1;
}
