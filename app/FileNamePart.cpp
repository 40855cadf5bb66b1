#include "app/FileNamePart.h"

#include <string.h>

#include "core/CvkString.h"
#include "platform/Platform.h"

namespace {

// Lead bytes of code page 932 double-byte characters, fixed whatever the
// system's code page.
bool IsLeadByte(unsigned char byte) { return IsDBCSLeadByteEx(932, byte) != FALSE; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Bytes that may follow a lead byte as the second byte of a double-byte
// character of code page 932.
bool IsSecondByte(unsigned char byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// Whether Windows opens name as a device: the part before the first dot,
// trailing blanks dropped, is one of the device names in any case.
bool IsDeviceName(const char* name) {
    int length = 0;
    while (name[length] != '\0' && name[length] != '.') ++length;
    while (length > 0 && name[length - 1] == ' ') --length;
    char stem[8];
    if (length < 3 || length > 7) return false;
    for (int i = 0; i < length; ++i) {
        const char c = name[i];
        stem[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    stem[length] = '\0';
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : kDevices) {
        if (strcmp(stem, device) == 0) return true;
    }
    return length == 4 && (memcmp(stem, "COM", 3) == 0 || memcmp(stem, "LPT", 3) == 0) &&
           stem[3] >= '0' && stem[3] <= '9';
}

}  // namespace

void GetFileNamePart(const char* path, CvkString& output) {
    CvkString copy(path);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(copy.GetText());

    // Walk the text character by character: a lead byte takes the byte after
    // it along, so a trail byte of 0x5C never counts as a backslash. The slash
    // (0x2F) is never part of a character, in code page 932 (it is below
    // every trail byte) or in UTF-8, so it separates wherever it stands.
    int start = IsLetter(copy.GetText()[0]) && bytes[1] == ':' ? 2 : 0;
    for (int i = start; bytes[i] != '\0'; ++i) {
        if (IsLeadByte(bytes[i])) {
            if (bytes[i + 1] != '\0' && bytes[i + 1] != '/') ++i;
        } else if (bytes[i] == '\\' || bytes[i] == '/') {
            start = i + 1;
        }
    }
    output.Set(copy.GetText() + start);
}

void GetFolderPart(const char* path, CvkString& folder) {
    CvkString base;
    GetFileNamePart(path, base);
    const int length = lstrlenA(path) - base.GetLength();
    CvkString result(path);
    result.GetText()[length] = '\0';
    folder.Set(result.GetText());
}

void GetPathBeside(const char* path, const char* name, CvkString& result) {
    CvkString joined;
    GetFolderPart(path, joined);
    joined.Append(name);
    result.Set(joined);
}

const char* CheckSplitName(const char* name) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name);
    if (bytes[0] == '\0') return "is empty";
    // A backslash or a bar stands for itself only outside a double-byte
    // character: the second byte of one may have either value. A slash is
    // never a second byte.
    if (strchr(name, '/') != nullptr) return "holds a path separator";
    bool forbidden = false;
    for (const unsigned char* p = bytes; *p != '\0'; ++p) {
        if (IsLeadByte(*p)) {
            // A lead byte takes the next byte as its second, whatever it is:
            // before the closing quote or a doubled percent sign the command
            // interpreter would read another line than the script's reader,
            // so only a second byte of a double-byte character may follow
            // one, and the name may not end in a lead byte.
            if (!IsSecondByte(p[1])) {
                return "holds a double-byte character cut short";
            }
            if (p[1] != '\0') ++p;
        } else if (*p == '\\') {
            return "holds a path separator";
        } else if (*p == '|') {
            forbidden = true;
        }
    }
    // Bytes below 0x40 are never the second byte of a double-byte character,
    // so they are found byte by byte.
    if (strchr(name, ':') != nullptr) return "holds a colon, which names a drive or a stream";
    for (const unsigned char* p = bytes; *p != '\0'; ++p) {
        if (*p < 0x20 || strchr("\"*<>?", *p) != nullptr) forbidden = true;
    }
    if (forbidden) return "holds a byte that no Windows file name holds";
    const unsigned char last = bytes[lstrlenA(name) - 1];
    if (last == '.' || last == ' ') return "ends in a dot or a blank, as \"..\" does";
    if (IsDeviceName(name)) return "is the name of a device";
    return nullptr;
}

const char* CheckOutputDirectory(const char* directory) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(directory);
    if (IsLetter(p[0]) && p[1] == ':') p += 2;
    // Each folder name runs from start to the next separator or the end; a
    // dot or a blank is never the second byte of a double-byte character,
    // so the byte before the end tells how the name ends.
    const unsigned char* start = p;
    for (;; ++p) {
        const bool end = *p == '\0' || *p == '\\' || *p == '/';
        if (end && p > start) {
            const size_t length = static_cast<size_t>(p - start);
            const bool dots = (length == 1 && start[0] == '.') ||
                              (length == 2 && start[0] == '.' && start[1] == '.');
            if (!dots && (p[-1] == '.' || p[-1] == ' ')) {
                return "has a name that ends in a dot or a blank, which Windows drops";
            }
        }
        if (*p == '\0') return nullptr;
        if (end) {
            start = p + 1;
        } else if (IsLeadByte(*p) && p[1] != '\0') {
            ++p;
        }
    }
}

void JoinPath(const char* directory, const char* name, CvkString& path) {
    CvkString joined(directory);
    const char* d = joined.GetText();
    const bool loneSeparator = (d[0] == '\\' || d[0] == '/') && d[1] == '\0';
    const bool bareDrive = IsLetter(d[0]) && d[1] == ':' && d[2] == '\0';
    if (!loneSeparator && !bareDrive) joined.Append("\\");
    joined.Append(name);
    path.Set(joined);
}
