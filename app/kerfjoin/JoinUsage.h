#ifndef KERFCUT_APP_KERFJOIN_JOINUSAGE_H
#define KERFCUT_APP_KERFJOIN_JOINUSAGE_H

#include <stdio.h>

// Prints "kerfjoin " and the version, and a line end.
void PrintJoinVersion(FILE* stream, const char* version);
// Prints the version line and the usage text after it.
void PrintJoinUsage(FILE* stream, const char* version);

#endif
