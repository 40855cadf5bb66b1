#include "app/ConsoleOutput.h"

#include <stdarg.h>
#include <stdio.h>

#include "platform/Platform.h"

namespace {

// Room for the longest text converted: a code page 932 byte becomes at most
// three bytes of UTF-8. A longer text is printed as it is.
const int kConvertedSize = 4096;

}  // namespace

void OpenConsoleOutput() { PlatformOpenConsoleOutput(); }

void PrintConsoleText(const char* format, ...) {
    char converted[kConvertedSize];
    const char* shown =
        PlatformConvertConsoleText(format, converted, kConvertedSize) >= 0 ? converted : format;
    va_list arguments;
    va_start(arguments, format);
    vprintf(shown, arguments);
    va_end(arguments);
}
