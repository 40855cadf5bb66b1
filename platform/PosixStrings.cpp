// POSIX implementation of the Win32 ANSI string calls declared in
// Platform.h: the C library's own, except that a null argument gives 0 (the
// length) or null (the copy and the append) as it does on Windows.
#ifndef _WIN32

#include <string.h>

#include "platform/Platform.h"

int WINAPI lstrlenA(LPCSTR string) { return string ? static_cast<int>(strlen(string)) : 0; }

LPSTR WINAPI lstrcpyA(LPSTR destination, LPCSTR source) {
    if (destination == nullptr || source == nullptr) return nullptr;
    return strcpy(destination, source);
}

LPSTR WINAPI lstrcatA(LPSTR destination, LPCSTR source) {
    if (destination == nullptr || source == nullptr) return nullptr;
    return strcat(destination, source);
}

#endif
