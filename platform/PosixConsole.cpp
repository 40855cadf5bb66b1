// POSIX implementation of the console: the standard handles, which tell a
// terminal from a pipe or a file as a console handle does on Windows, and
// what a program writes, which is code page 932, as a Windows program's ANSI
// output is, names included. A terminal whose user's locale has the
// character set UTF-8 is shown all of it in UTF-8; pipes and files get the
// code page 932 bytes, as on Windows.
#ifndef _WIN32

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "platform/Platform.h"
#include "platform/PosixInternal.h"

namespace {

const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);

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

// A stream that shows code page 932 text in UTF-8 on a terminal. A double-
// byte character split between two writes is held until its second byte
// comes; a byte that is not code page 932 is shown as U+FFFD.
struct Utf8Terminal {
    int fd;
    iconv_t converter;
    char pending;  // the lead byte of a character not yet whole
    bool hasPending;
    FILE* stream;  // the stream that writes through it
};

// Standard output's and standard error's, for the life of the process.
Utf8Terminal terminals[2];

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t put = write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

ssize_t WriteConverted(void* cookie, const char* data, size_t size) {
    Utf8Terminal& terminal = *static_cast<Utf8Terminal*>(cookie);
    std::string text;
    if (terminal.hasPending) text += terminal.pending;
    text.append(data, size);
    terminal.hasPending = false;
    std::string shown;
    char* in = &text[0];
    size_t inLeft = text.size();
    char chunk[1024];
    iconv(terminal.converter, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        char* out = chunk;
        size_t outLeft = sizeof chunk;
        const size_t result = iconv(terminal.converter, &in, &inLeft, &out, &outLeft);
        shown.append(chunk, static_cast<size_t>(out - chunk));
        if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
        if (errno == EINVAL && inLeft == 1) {
            terminal.pending = *in;
            terminal.hasPending = true;
            break;
        }
        shown += "\xEF\xBF\xBD";
        ++in;
        --inLeft;
    }
    if (!WriteAll(terminal.fd, shown.data(), shown.size())) return -1;
    return static_cast<ssize_t>(size);
}

// Puts a converting stream in the place of stream when its descriptor is a
// terminal; the new stream keeps the buffering the C library gives such a
// terminal stream (standard error unbuffered, standard output by lines).
void ShowInUtf8(FILE*& stream, Utf8Terminal& terminal, int fd) {
    if (!isatty(fd)) return;
    const iconv_t converter = iconv_open("UTF-8", "CP932");
    // Without the C library's converter the text stays code page 932.
    if (converter == kNoConversion) return;
    terminal = Utf8Terminal{fd, converter, '\0', false, nullptr};
    cookie_io_functions_t functions = {};
    functions.write = WriteConverted;
    terminal.stream = fopencookie(&terminal, "w", functions);
    if (terminal.stream == nullptr) {
        iconv_close(converter);
        return;
    }
    fflush(stream);
    setvbuf(terminal.stream, nullptr, fd == STDERR_FILENO ? _IONBF : _IOLBF, BUFSIZ);
    stream = terminal.stream;
}

// What GetStdHandle returns: the address of one of these stands for the
// descriptor of the same number, and can be no open-file record.
char standardHandles[3];

}  // namespace

int posix::StandardDescriptor(HANDLE handle) {
    for (int fd = 0; fd < 3; ++fd) {
        if (handle == &standardHandles[fd]) return fd;
    }
    return -1;
}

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

void posix::SetUpConsole() {
    static bool done = false;
    if (done) return;
    done = true;
    if (!isatty(STDOUT_FILENO) && !isatty(STDERR_FILENO)) return;
    if (!UserLocaleIsUtf8()) return;
    ShowInUtf8(stdout, terminals[0], STDOUT_FILENO);
    ShowInUtf8(stderr, terminals[1], STDERR_FILENO);
}

#endif
