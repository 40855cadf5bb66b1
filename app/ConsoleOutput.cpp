/*
 * Passes a printf-style call's variable arguments on to vprintf for standard output.
 */
#include "app/ConsoleOutput.h"

#include <stdarg.h>
#include <stdio.h>

void PrintConsoleText(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
}
