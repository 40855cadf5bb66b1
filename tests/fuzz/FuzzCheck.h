// The fuzz targets' assertion: a property that does not hold names itself on
// standard error and aborts, which libFuzzer reports as a finding and keeps
// the input of.
#ifndef KERFCUT_TESTS_FUZZ_FUZZCHECK_H
#define KERFCUT_TESTS_FUZZ_FUZZCHECK_H

#include <stdio.h>
#include <stdlib.h>

#define CHECK(condition)                                                                   \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            abort();                                                                       \
        }                                                                                  \
    } while (0)

#endif
