/*
 * Pins down the results and error codes of moving, deleting and querying files on disk. Each test
 * works in its own temporary directory, and where it checks an error code it reads GetLastError
 * directly after the failing call, before another call can replace it. File contents are compared
 * as well, since a refused move must leave both sides as they were.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Platform.h"
#include "tests/TempDirectory.h"

// The rename, delete and attribute calls as Windows has them: the unit suite
// runs these on Windows (under wine) and on the POSIX layer alike.
namespace {

// The share argument sets what others may do to the file while this handle is open. OPEN_EXISTING
// never creates the file, and the caller closes the handle.
HANDLE OpenForReading(const std::string& path, DWORD share) {
    return CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(MoveFileExA, ReplacesOnlyWhenAsked) {
    TempDirectory dir;
    const std::string from = dir.Path("from"), to = dir.Path("to");
    WriteWholeFile(from, "new");
    WriteWholeFile(to, "old");
    EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), 0));
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    EXPECT_EQ("new", ReadWholeFile(from));
    EXPECT_EQ("old", ReadWholeFile(to));

    EXPECT_TRUE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ("new", ReadWholeFile(to));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(from.c_str()));

    // The move above left the name in from free, so no flag is needed to move back.
    EXPECT_TRUE(MoveFileExA(to.c_str(), from.c_str(), 0)) << "to a free name";
    EXPECT_EQ("new", ReadWholeFile(from));
    // Now to is the missing name; the replace flag concerns the target only and does not excuse a
    // missing source.
    EXPECT_FALSE(MoveFileExA(to.c_str(), from.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

TEST(MoveFileExA, NeverReplacesAFolder) {
    TempDirectory dir;
    const std::string from = dir.Path("from"), folder = dir.Path("folder");
    WriteWholeFile(from, "new");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    EXPECT_FALSE(MoveFileExA(from.c_str(), folder.c_str(), MOVEFILE_REPLACE_EXISTING));
    // The replace flag covers files, not folders, and the code differs from the
    // ERROR_ALREADY_EXISTS of a move without the flag.
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_EQ("new", ReadWholeFile(from));
}

// A file held open without FILE_SHARE_DELETE can be neither deleted nor
// renamed; with it, both work.
TEST(DeleteFileA, HeldFilesStay) {
    TempDirectory dir;
    const std::string path = dir.Path("held");
    WriteWholeFile(path, "x");
    HANDLE held = OpenForReading(path, FILE_SHARE_READ);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
    // Renaming needs the same delete sharing as deleting, so it fails with the same code.
    EXPECT_FALSE(MoveFileExA(path.c_str(), dir.Path("moved").c_str(), 0));
    EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
    CloseHandle(held);

    held = OpenForReading(path, FILE_SHARE_READ | FILE_SHARE_DELETE);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_TRUE(MoveFileExA(path.c_str(), dir.Path("moved").c_str(), 0));
    // The handle survives the rename but has to be closed before the delete: on Windows a deleted
    // file can linger until its last handle closes, and the second DeleteFileA might then not
    // report a missing file.
    CloseHandle(held);
    EXPECT_TRUE(DeleteFileA(dir.Path("moved").c_str()));
    EXPECT_FALSE(DeleteFileA(dir.Path("moved").c_str()));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

TEST(GetFileAttributesA, TellsFoldersFilesAndNothing) {
    TempDirectory dir;
    WriteWholeFile(dir.Path("file"), "x");
    EXPECT_NE(0u, GetFileAttributesA(dir.Path("").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    const DWORD file = GetFileAttributesA(dir.Path("file").c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the folder bit included, so a failed call is
    // ruled out before a single bit is read.
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, file);
    EXPECT_EQ(0u, file & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(dir.Path("missing").c_str()));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

}  // namespace
