#ifndef KERFCUT_TESTS_MEDIA_TEMPDIRECTORY_H
#define KERFCUT_TESTS_MEDIA_TEMPDIRECTORY_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/TempDirectory.h"

// A fixture with a fresh temporary directory for each test (the shared
// TempDirectory) and helpers to lay down and read back whole files in it.
class TempDirectoryTest : public ::testing::Test {
protected:
    // The path of name inside the directory, as the code under test takes it.
    std::string PathOf(const std::string& name) const { return dir_.Path(name); }

    void WriteFile(const std::string& name, const std::string& bytes) const {
        WriteWholeFile(PathOf(name), bytes);
    }

    std::string ReadFile(const std::string& name) const { return ReadWholeFile(PathOf(name)); }

    bool Exists(const std::string& name) const { return std::filesystem::exists(PathOf(name)); }

private:
    TempDirectory dir_;
};

#endif
