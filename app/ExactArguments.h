#ifndef KERFCUT_APP_EXACTARGUMENTS_H
#define KERFCUT_APP_EXACTARGUMENTS_H

// Whether the arguments that name files, argv[first] to argv[first + count -
// 1] (those below argc), reached argv exactly as they were typed. The system
// makes argv from the wide command line in the ANSI code page, replacing a
// character the code page lacks by a look-alike (U+00A5 by a backslash, an
// accented letter by the plain one), so a program could open a file other
// than the one named. Each argument of the wide command line is converted
// again without look-alikes; the result is 1 when each of those converts
// exactly (and, where the two lists agree in length, to the bytes argv
// holds), 0 otherwise with the last error ERROR_NO_UNICODE_TRANSLATION (or,
// when the wide command line cannot be had at all, the system's own code).
// Other arguments (a size, an option) are taken as they came. Prints
// nothing: the caller prints the error line before it opens or writes
// anything.
int CheckExactArguments(int argc, char** argv, int first, int count);

#endif
