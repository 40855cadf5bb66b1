#include "app/FileNamePart.h"

#include "core/CvkString.h"
#include "platform/Platform.h"

namespace {

// Lead bytes of code page 932 double-byte characters, fixed whatever the
// system's code page.
bool IsLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace

void GetFileNamePart(const char* path, CvkString& output) {
    CvkString copy(path);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(copy.GetText());

    // Walk the text character by character: a lead byte takes the byte after
    // it along, so a trail byte of 0x5C never counts as a backslash.
    int start = 0;
    for (int i = 0; bytes[i] != '\0'; ++i) {
        if (IsLeadByte(bytes[i])) {
            if (bytes[i + 1] != '\0') ++i;
        } else if (bytes[i] == '\\') {
            start = i + 1;
        }
    }
    // The slash byte is never part of a multi-byte character, in code page
    // 932 or in UTF-8, so it is found byte by byte.
    if (PLATFORM_PATH_SEPARATOR != '\\') {
        for (int i = start; bytes[i] != '\0'; ++i) {
            if (bytes[i] == PLATFORM_PATH_SEPARATOR) start = i + 1;
        }
    }
    output.Set(copy.GetText() + start);
}

bool IsCp932LeadByte(unsigned char byte) { return IsLeadByte(byte); }
