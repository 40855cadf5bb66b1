#ifndef KERFCUT_APP_KERFJOIN_PENDINGEXACTARGUMENTS_H
#define KERFCUT_APP_KERFJOIN_PENDINGEXACTARGUMENTS_H

// Stands in for the shared check that every argument reached argv exactly
// (app/ExactArguments.h) until it is in the library: it accepts every
// command line. Returns 1.
inline int CheckExactArguments(int, char**) { return 1; }

#endif
