#ifndef KERFCUT_TESTS_GOLDENFILE_H
#define KERFCUT_TESTS_GOLDENFILE_H

#include <string.h>

#include <string>

// The bytes of a golden file, by its path under tests/ ("app/golden/x"),
// from the copy the build compiled into the test program (tests/CMakeLists.txt);
// empty when there is no such file.
inline std::string GoldenFile(const char* name) {
    struct Entry {
        const char* name;
        unsigned size;
        const char* bytes;
    };
    static const Entry kEntries[] = {
#include "GoldenFiles.inc"
        {nullptr, 0u, nullptr},
    };
    for (const Entry& entry : kEntries) {
        if (entry.name != nullptr && strcmp(entry.name, name) == 0) {
            return std::string(entry.bytes, entry.size);
        }
    }
    return std::string();
}

#endif
