// The POSIX layer's calls that kerfjoin's checks rest on: opening a FIFO
// never waits (kerfjoin asks GetFileType before it reads anything), a link
// that leads nowhere is a name that exists, and the flush and write-through
// rename that put the rebuilt file on the disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/Platform.h"
#include "tests/TempDirectory.h"

namespace {

HANDLE Open(const std::string& path, DWORD access) {
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(PosixFifoOpen, NeverWaitsForTheOtherEnd) {
    TempDirectory dir;
    ASSERT_EQ(0, mkfifo(dir.Path("fifo").c_str(), 0600));
    // No writer has it open: opened for reading all the same, at once.
    HANDLE alone = Open(dir.Path("fifo"), GENERIC_READ);
    ASSERT_NE(INVALID_HANDLE_VALUE, alone);
    EXPECT_EQ(FILE_TYPE_PIPE, GetFileType(alone));
    CloseHandle(alone);
    // No reader: refused for writing, at once.
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(dir.Path("fifo"), GENERIC_WRITE));
    EXPECT_EQ(ERROR_PIPE_NOT_CONNECTED, GetLastError());
    // With a reader it opens, and its writes wait as on Windows.
    HANDLE reader = Open(dir.Path("fifo"), GENERIC_READ);
    ASSERT_NE(INVALID_HANDLE_VALUE, reader);
    HANDLE writer = Open(dir.Path("fifo"), GENERIC_WRITE);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(writer, "abc", 3, &done, nullptr));
    char bytes[3];
    EXPECT_TRUE(ReadFile(reader, bytes, 3, &done, nullptr));
    EXPECT_EQ(3u, done);
    CloseHandle(writer);
    CloseHandle(reader);
}

TEST(PosixDanglingLink, IsANameThatExists) {
    TempDirectory dir;
    std::filesystem::create_symlink("nowhere", dir.Path("link"));
    WriteWholeFile(dir.Path("file.bin"), "abc");
    std::filesystem::create_symlink("file.bin", dir.Path("live"));
    EXPECT_EQ(FILE_ATTRIBUTE_REPARSE_POINT, GetFileAttributesA(dir.Path("link").c_str()));
    EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, GetFileAttributesA(dir.Path("live").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(dir.Path("missing").c_str()));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

TEST(PosixDurableRename, FlushThenWriteThroughRenameKeepTheBytes) {
    TempDirectory dir;
    HANDLE file = CreateFileA(dir.Path("a.tmp").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file, "rebuilt", 7, &done, nullptr));
    EXPECT_TRUE(FlushFileBuffers(file));
    CloseHandle(file);
    EXPECT_FALSE(FlushFileBuffers(file)) << "a closed handle";
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    ASSERT_TRUE(
        MoveFileExA(dir.Path("a.tmp").c_str(), dir.Path("a.bin").c_str(), MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ("rebuilt", ReadWholeFile(dir.Path("a.bin")));
}

}  // namespace
