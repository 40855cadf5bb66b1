// POSIX implementation of the step every Win32 call given a name takes
// first (CreateFileA, DeleteFileA, MoveFileExA, GetFileAttributesA): from
// the Win32 path argument, code page 932 as Windows' ANSI calls take it, to
// the UTF-8 path the POSIX calls are given. '\' and '/' separate where
// Windows sees them: a 0x5C that is the second byte of a double-byte
// character (as in the name 0x95 0x5C) is part of that character. A path on
// a drive ("X:...") names nothing here. Beside it, the length of a name in
// that form, which the file systems limit.
#ifndef _WIN32

#include <string>

#include "platform/Platform.h"
#include "platform/PosixInternal.h"

namespace posix {

bool TakePath(LPCSTR fileName, std::string& path) {
    if (fileName == nullptr || *fileName == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // "X:" starts a path on drive X, and this system has no drives: Windows
    // answers a drive it does not have so, where taking "X:name" as a name
    // of the current folder would put the file somewhere else.
    const char first = fileName[0];
    if (((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')) && fileName[1] == ':') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    std::string separated = fileName;
    for (size_t i = 0; i < separated.size(); ++i) {
        if (IsCp932Lead(static_cast<unsigned char>(separated[i]))) {
            ++i;
        } else if (separated[i] == '\\') {
            separated[i] = '/';
        }
    }
    if (!Cp932ToUtf8(separated.data(), separated.size(), path)) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return true;
}

}  // namespace posix

// Linux's file systems keep a name as the UTF-8 bytes TakePath gives.
int PlatformFileNameLength(const char* name) {
    std::string utf8;
    if (!posix::Cp932ToUtf8(name, std::char_traits<char>::length(name), utf8)) return -1;
    return static_cast<int>(utf8.size());
}

#endif
