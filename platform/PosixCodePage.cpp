// POSIX implementation of the ANSI code page, 932, where the system wants
// UTF-8: a path on its way to a system call, an argument on its way from the
// command line, a report on its way to a UTF-8 terminal. Windows' own table
// is the C library's "CP932" converter with the few places where the two
// differ set right here: the converter maps some characters to look-alikes
// (U+00A5 to a backslash, U+301C to the full-width tilde) that Windows gives
// only as best-fit characters, and it leaves out 0x80 and the private-use
// characters Windows maps to 0xA0 and 0xFD to 0xFF.
#ifndef _WIN32

#include <errno.h>
#include <iconv.h>
#include <string.h>

#include <mutex>
#include <string>

#include "platform/Platform.h"
#include "platform/PosixInternal.h"
#include "platform/Utf16.h"

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// One converter of each direction for the process, opened on first use and
// used under a lock: a descriptor keeps state between calls.
struct Converter {
    const char* to;
    const char* from;
    iconv_t descriptor = kNoConverter;
    std::mutex lock;

    Converter(const char* toCode, const char* fromCode) : to(toCode), from(fromCode) {}

    // Converts all of in into out; false when a byte sequence does not
    // convert or the converter cannot be had.
    bool Convert(const char* in, size_t length, std::string& out) {
        std::lock_guard<std::mutex> held(lock);
        if (descriptor == kNoConverter) descriptor = iconv_open(to, from);
        if (descriptor == kNoConverter) return false;
        iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
        out.clear();
        char* next = const_cast<char*>(in);
        size_t left = length;
        char chunk[256];
        while (left > 0) {
            char* put = chunk;
            size_t room = sizeof chunk;
            const size_t result = iconv(descriptor, &next, &left, &put, &room);
            out.append(chunk, static_cast<size_t>(put - chunk));
            if (result == static_cast<size_t>(-1) && errno != E2BIG) return false;
        }
        return true;
    }
};

bool IsAscii(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    }
    return true;
}

Converter& Cp932ToUtf8Converter() {
    static Converter converter("UTF-8", "CP932");
    return converter;
}

Converter& Utf32ToCp932Converter() {
    static Converter converter("CP932", "UTF-32LE");
    return converter;
}

// Characters the C library's converter gives bytes for and Windows holds no
// exact form of; Windows gives some of them only as best-fit characters.
const WCHAR kNotExact[] = {0x00A2, 0x00A3, 0x00A5, 0x00AC, 0x2014, 0x2016, 0x203E, 0x2212, 0x301C};

// Characters of code page 932 the C library's converter leaves out, both ways.
struct Extra {
    WCHAR wide;
    unsigned char byte;
};
const Extra kExtras[] = {
    {0x0080, 0x80}, {0xF8F0, 0xA0}, {0xF8F1, 0xFD}, {0xF8F2, 0xFE}, {0xF8F3, 0xFF}};

// Windows' best-fit characters for code page 932: what a character without an
// exact form becomes unless WC_NO_BEST_FIT_CHARS is given (a look-alike
// letter, the plain letter for an accented one).
struct BestFit {
    WCHAR wide;
    unsigned short bytes;  // a double-byte form as lead * 256 + trail
};
const BestFit kBestFits[] = {
    {0x00A1, 0x21},   {0x00A2, 0x8191}, {0x00A3, 0x8192}, {0x00A5, 0x5C},   {0x00A6, 0x7C},
    {0x00A9, 0x63},   {0x00AA, 0x61},   {0x00AB, 0x81E1}, {0x00AC, 0x81CA}, {0x00AD, 0x2D},
    {0x00AE, 0x52},   {0x00AF, 0x8150}, {0x00B2, 0x32},   {0x00B3, 0x33},   {0x00B5, 0x83CA},
    {0x00B7, 0x8145}, {0x00B8, 0x8143}, {0x00B9, 0x31},   {0x00BA, 0x6F},   {0x00BB, 0x81E2},
    {0x00C0, 0x41},   {0x00C1, 0x41},   {0x00C2, 0x41},   {0x00C3, 0x41},   {0x00C4, 0x41},
    {0x00C5, 0x41},   {0x00C6, 0x41},   {0x00C7, 0x43},   {0x00C8, 0x45},   {0x00C9, 0x45},
    {0x00CA, 0x45},   {0x00CB, 0x45},   {0x00CC, 0x49},   {0x00CD, 0x49},   {0x00CE, 0x49},
    {0x00CF, 0x49},   {0x00D0, 0x44},   {0x00D1, 0x4E},   {0x00D2, 0x4F},   {0x00D3, 0x4F},
    {0x00D4, 0x4F},   {0x00D5, 0x4F},   {0x00D6, 0x4F},   {0x00D8, 0x4F},   {0x00D9, 0x55},
    {0x00DA, 0x55},   {0x00DB, 0x55},   {0x00DC, 0x55},   {0x00DD, 0x59},   {0x00DE, 0x54},
    {0x00DF, 0x73},   {0x00E0, 0x61},   {0x00E1, 0x61},   {0x00E2, 0x61},   {0x00E3, 0x61},
    {0x00E4, 0x61},   {0x00E5, 0x61},   {0x00E6, 0x61},   {0x00E7, 0x63},   {0x00E8, 0x65},
    {0x00E9, 0x65},   {0x00EA, 0x65},   {0x00EB, 0x65},   {0x00EC, 0x69},   {0x00ED, 0x69},
    {0x00EE, 0x69},   {0x00EF, 0x69},   {0x00F0, 0x64},   {0x00F1, 0x6E},   {0x00F2, 0x6F},
    {0x00F3, 0x6F},   {0x00F4, 0x6F},   {0x00F5, 0x6F},   {0x00F6, 0x6F},   {0x00F8, 0x6F},
    {0x00F9, 0x75},   {0x00FA, 0x75},   {0x00FB, 0x75},   {0x00FC, 0x75},   {0x00FD, 0x79},
    {0x00FE, 0x74},   {0x00FF, 0x79},   {0x3094, 0x8394},
};

// The code page 932 form of one character with no exact form, when there is
// a best fit; 0 bytes when there is none.
int BestFitOf(WCHAR wide, char* bytes) {
    for (const BestFit& fit : kBestFits) {
        if (fit.wide != wide) continue;
        if (fit.bytes > 0xFF) {
            bytes[0] = static_cast<char>(fit.bytes >> 8);
            bytes[1] = static_cast<char>(fit.bytes & 0xFF);
            return 2;
        }
        bytes[0] = static_cast<char>(fit.bytes);
        return 1;
    }
    return 0;
}

}  // namespace

BOOL WINAPI IsDBCSLeadByteEx(UINT codePage, BYTE testChar) {
    return codePage == 932 && posix::IsCp932Lead(testChar);
}

namespace posix {

bool IsCp932Lead(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool Cp932ToUtf8(const char* text, size_t length, std::string& utf8) {
    utf8.clear();
    std::string part;
    size_t start = 0;
    size_t i = 0;
    // The bytes the converter leaves out split the text into runs it takes;
    // a trail byte is never one of them.
    for (;;) {
        const Extra* extra = nullptr;
        if (i < length) {
            const unsigned char byte = static_cast<unsigned char>(text[i]);
            if (IsCp932Lead(byte)) {
                i += 2;
                continue;
            }
            for (const Extra& e : kExtras) {
                if (e.byte == byte) extra = &e;
            }
            if (extra == nullptr) {
                ++i;
                continue;
            }
        }
        const size_t end = i < length ? i : length;
        if (end > start && IsAscii(text + start, end - start)) {
            // ASCII is the same bytes in both, and most paths are ASCII: the
            // C library's converter is loaded only for a text that needs it.
            utf8.append(text + start, end - start);
        } else if (end > start) {
            if (!Cp932ToUtf8Converter().Convert(text + start, end - start, part)) return false;
            utf8 += part;
        }
        if (extra == nullptr) return true;
        AppendUtf8(utf8, extra->wide);
        start = ++i;
    }
}

int WideToCp932(WCHAR wide, bool bestFit, char* bytes) {
    if (wide > 0 && wide < 0x80) {
        bytes[0] = static_cast<char>(wide);
        return 1;
    }
    for (const Extra& e : kExtras) {
        if (e.wide == wide) {
            bytes[0] = static_cast<char>(e.byte);
            return 1;
        }
    }
    bool exact = wide > 0 && !(wide >= 0xD800 && wide < 0xE000);
    for (const WCHAR c : kNotExact) {
        if (c == wide) exact = false;
    }
    if (exact) {
        const unsigned c = static_cast<unsigned>(wide);
        const char utf32[4] = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF),
                               static_cast<char>((c >> 16) & 0xFF),
                               static_cast<char>((c >> 24) & 0xFF)};
        std::string out;
        if (Utf32ToCp932Converter().Convert(utf32, sizeof utf32, out) && !out.empty() &&
            out.size() <= 2) {
            memcpy(bytes, out.data(), out.size());
            return static_cast<int>(out.size());
        }
    }
    return bestFit ? BestFitOf(wide, bytes) : 0;
}

std::wstring Utf8ToWide(const std::string& utf8) {
    std::wstring wide;
    for (size_t i = 0; i < utf8.size();) {
        int taken = 0;
        const long c = ReadUtf8(utf8.data() + i, utf8.size() - i, taken);
        // What is not UTF-8 becomes the replacement character for the bytes
        // it took, as Windows decodes it.
        wide += static_cast<WCHAR>(c >= 0 ? c : 0xFFFD);
        i += static_cast<size_t>(taken);
    }
    return wide;
}

}  // namespace posix

#endif
