#include "app/FileNamePart.h"

#include "core/CvkString.h"
#include "platform/Platform.h"

namespace {

// Lead bytes of code page 932 double-byte characters, fixed whatever the
// system's code page.
bool IsLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

void GetFileNamePart(const char* path, CvkString& output) {
    CvkString copy(path);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(copy.GetText());

    // Walk the text character by character: a lead byte takes the byte after
    // it along, so a trail byte of 0x5C never counts as a backslash. The slash
    // (0x2F) is never part of a character, in code page 932 (it is below
    // every trail byte) or in UTF-8, so it separates wherever it stands.
    int start = 0;
    for (int i = 0; bytes[i] != '\0'; ++i) {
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
    int length = lstrlenA(path) - base.GetLength();
    if (length == 0 && IsLetter(path[0]) && path[1] == ':') length = 2;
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

bool IsCp932LeadByte(unsigned char byte) { return IsLeadByte(byte); }

void JoinPath(const char* directory, const char* name, CvkString& path) {
    CvkString joined(directory);
    const char* d = joined.GetText();
    const bool loneSeparator = (d[0] == '\\' || d[0] == '/') && d[1] == '\0';
    const bool bareDrive = IsLetter(d[0]) && d[1] == ':' && d[2] == '\0';
    if (!loneSeparator && !bareDrive) joined.Append("\\");
    joined.Append(name);
    path.Set(joined);
}
