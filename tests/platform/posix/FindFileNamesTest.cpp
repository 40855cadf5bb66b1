// Where the POSIX layer's listing meets names on disk that Windows could not
// have: a name with no exact code page 932 form is left out, since no path
// this layer takes would open it; a link that leads nowhere is listed as the
// link it is; and a find handle is no file handle.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/Platform.h"
#include "tests/TempDirectory.h"

namespace {

// Makes an empty file of the UTF-8 (or any) bytes name in dir, as a Linux
// program would.
void MakeRawFile(const TempDirectory& dir, const std::string& name) {
    const int fd = open(dir.Path(name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << name;
    close(fd);
}

TEST(PosixFindFile, NamesWithoutCodePage932FormAreLeftOut) {
    TempDirectory dir;
    MakeRawFile(dir, "ok.txt");
    MakeRawFile(dir, u8"caf\u00E9.txt");  // é: no exact form
    MakeRawFile(dir, "\xFF\xFE.txt");     // not UTF-8
    MakeRawFile(dir, u8"\u8868.txt");     // 表, given as 0x95 0x5C
    ASSERT_EQ(0, symlink("nowhere", dir.Path("gone.txt").c_str()));
    std::string names;
    DWORD linkAttributes = 0;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(dir.Path("*.txt").c_str(), &entry);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    do {
        names += std::string(names.empty() ? "" : " ") + entry.cFileName;
        if (std::string(entry.cFileName) == "gone.txt") linkAttributes = entry.dwFileAttributes;
    } while (FindNextFileA(find, &entry));
    EXPECT_FALSE(CloseHandle(find)) << "a find handle is no file handle";
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_TRUE(FindClose(find));
    EXPECT_FALSE(FindClose(find)) << "closed already";
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());

    EXPECT_EQ(std::string::npos, names.find("caf")) << names;
    EXPECT_EQ(std::string::npos, names.find('\xFF')) << names;
    EXPECT_NE(std::string::npos, names.find("ok.txt")) << names;
    EXPECT_NE(std::string::npos, names.find("\x95\x5C.txt")) << names;
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT), linkAttributes);
}

TEST(PosixFindFile, WildcardInAFolderNameIsRefused) {
    TempDirectory dir;
    WIN32_FIND_DATAA entry;
    EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileA(dir.Path("a*\\b").c_str(), &entry));
    EXPECT_EQ(ERROR_INVALID_NAME, GetLastError());
}

}  // namespace
