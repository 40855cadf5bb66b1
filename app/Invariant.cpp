#include "app/Invariant.h"

#include <stdio.h>
#include <stdlib.h>

void InvariantBroken(const char* file, int line, const char* condition) {
    // The build's folders say nothing about the fault and differ between
    // machines: the name of the source file is enough to find the line.
    const char* name = file;
    for (const char* at = file; *at != '\0'; ++at) {
        if (*at == '/' || *at == '\\') name = at + 1;
    }
    fprintf(stderr, "broken invariant at %s:%d: %s\n", name, line, condition);
    fflush(stderr);
    abort();
}
