#ifndef KERFCUT_TESTS_MEDIA_TEMPDIRECTORY_H
#define KERFCUT_TESTS_MEDIA_TEMPDIRECTORY_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/TempDirectory.h"

// A fixture with a fresh temporary directory for each test (the shared
// TempDirectory) and helpers to lay down and read back whole files in it.
class TempDirectoryTest : public ::testing::Test {
protected:
    // The path of name inside the directory, as the code under test takes it.
    std::string PathOf(const std::string& name) const { return dir_.Path(name); }

    void WriteFile(const std::string& name, const std::string& bytes) const {
        std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good());
    }

    std::string ReadFile(const std::string& name) const {
        std::ifstream in(PathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool Exists(const std::string& name) const { return std::filesystem::exists(PathOf(name)); }

private:
    TempDirectory dir_;
};

#endif
