// POSIX implementation of the step every Win32 call given a name takes
// first (CreateFileA, DeleteFileA, MoveFileExA, GetFileAttributesA): from
// the Win32 path argument to the path the POSIX calls are given. A path may
// use '\' or '/'; every '\' becomes '/'.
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
    path = fileName;
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return true;
}

}  // namespace posix

#endif
