// SetEndOfFile of the POSIX layer: a file made longer has the room for its
// new bytes at once, as on Windows, so that a full disk fails the extension
// rather than the writes into it later; a shorter end cuts the file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/Platform.h"
#include "tests/TempDirectory.h"

namespace {

TEST(PosixSetEndOfFile, ExtensionHasItsRoomAndCutsStillCut) {
    TempDirectory dir;
    const std::string path = dir.Path("a.bin");
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    const LONG size = 1 << 20;
    ASSERT_EQ(static_cast<DWORD>(size), SetFilePointer(file, size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file));
    struct stat info;
    ASSERT_EQ(0, stat(path.c_str(), &info));
    EXPECT_EQ(size, info.st_size);
    EXPECT_GE(static_cast<long long>(info.st_blocks) * 512, size)
        << "not sparse: its room is taken";
    ASSERT_EQ(10u, SetFilePointer(file, 10, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file));
    ASSERT_EQ(0, stat(path.c_str(), &info));
    EXPECT_EQ(10, info.st_size);
    CloseHandle(file);
}

}  // namespace
