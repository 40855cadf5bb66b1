// POSIX implementation of the console declared in Platform.h: the standard
// handles, which tell a terminal from a pipe or a file as a console handle
// does on Windows, and a UTF-8 terminal shown the command's code page 932
// texts in UTF-8. Pipes and files get the code page 932 bytes, as on Windows.
#ifndef _WIN32

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "platform/Platform.h"
#include "platform/PosixInternal.h"

namespace {

const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);

// From code page 932 to UTF-8 once the console is known to want it; open for
// the life of the process.
iconv_t toConsole = kNoConversion;

// Whether the user's locale has the character set UTF-8. The process's own
// locale is put back as it was, so number formats and the C library's
// character handling stay those of "C".
bool UserLocaleIsUtf8() {
    const char* current = setlocale(LC_CTYPE, nullptr);
    const std::string saved = current != nullptr ? current : "C";
    bool utf8 = false;
    if (setlocale(LC_CTYPE, "") != nullptr) utf8 = strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    setlocale(LC_CTYPE, saved.c_str());
    return utf8;
}

// What GetStdHandle returns: the address of one of these stands for the
// descriptor of the same number, and can be no open-file record.
char standardHandles[3];

}  // namespace

namespace posix {

int StandardDescriptor(HANDLE handle) {
    for (int fd = 0; fd < 3; ++fd) {
        if (handle == &standardHandles[fd]) return fd;
    }
    return -1;
}

}  // namespace posix

HANDLE WINAPI GetStdHandle(DWORD stdHandle) {
    if (stdHandle == STD_INPUT_HANDLE) return &standardHandles[0];
    if (stdHandle == STD_OUTPUT_HANDLE) return &standardHandles[1];
    if (stdHandle == STD_ERROR_HANDLE) return &standardHandles[2];
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_HANDLE_VALUE;
}

BOOL WINAPI GetConsoleMode(HANDLE console, LPDWORD mode) {
    const int fd = posix::StandardDescriptor(console);
    if (fd < 0 || !isatty(fd)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *mode = 0;
    return TRUE;
}

void PlatformOpenConsoleOutput() {
    if (toConsole == kNoConversion && isatty(STDOUT_FILENO) && UserLocaleIsUtf8()) {
        // Without the C library's converter the texts stay code page 932.
        toConsole = iconv_open("UTF-8", "CP932");
    }
}

int PlatformConvertConsoleText(const char* text, char* buffer, int size) {
    if (toConsole == kNoConversion || size <= 0) return -1;
    iconv(toConsole, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text);
    size_t inLeft = strlen(text);
    char* out = buffer;
    size_t outLeft = static_cast<size_t>(size) - 1;
    if (iconv(toConsole, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) return -1;
    *out = '\0';
    return static_cast<int>(out - buffer);
}

#endif
