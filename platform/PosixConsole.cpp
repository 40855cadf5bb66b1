// POSIX implementation of the console output declared in Platform.h: a UTF-8
// terminal is shown the command's code page 932 texts in UTF-8. Pipes and
// files get the code page 932 bytes, as on Windows.
#ifndef _WIN32

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "platform/Platform.h"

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

}  // namespace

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
