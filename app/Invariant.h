#ifndef KERFCUT_APP_INVARIANT_H
#define KERFCUT_APP_INVARIANT_H

// An always-on check of the program's own invariants, in every build type
// (Release builds define NDEBUG, which turns assert off; this stays). A
// broken invariant is a fault of the program, never of what the user gave
// it, so it is no error line of the run: the process writes one line to
// standard error, naming the source file's name (without folders), the line
// and the condition, and ends at once by abort(), leaving whatever it wrote
// as it stands. The condition is evaluated exactly once, so it may be a call
// whose result the check takes.
#define CHECK_INVARIANT(condition) \
    ((condition) ? static_cast<void>(0) : InvariantBroken(__FILE__, __LINE__, #condition))

// Writes "broken invariant at FILE:LINE: CONDITION" (FILE without its
// folders) and a line end to standard error, flushes it and aborts the
// process. Called by CHECK_INVARIANT; never returns.
[[noreturn]] void InvariantBroken(const char* file, int line, const char* condition);

#endif
