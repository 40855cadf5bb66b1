// The folder listing as Windows has it: the unit suite runs these on Windows
// (under wine) and on the POSIX layer alike.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/Platform.h"
#include "tests/TempDirectory.h"

namespace {

// Makes an empty file at path, a code page 932 name as every name the
// listing gives.
void MakeFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << path;
    CloseHandle(file);
}

// Every entry a listing of pattern gives, by name; empty when there is none,
// with the last error FindFirstFileA left in *error.
std::map<std::string, WIN32_FIND_DATAA> List(const std::string& pattern, DWORD* error = nullptr) {
    std::map<std::string, WIN32_FIND_DATAA> entries;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(pattern.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        if (error != nullptr) *error = GetLastError();
        return entries;
    }
    do {
        entries[entry.cFileName] = entry;
    } while (FindNextFileA(find, &entry));
    EXPECT_EQ(ERROR_NO_MORE_FILES, GetLastError());
    EXPECT_TRUE(FindClose(find));
    return entries;
}

// The names of a listing, joined by blanks in byte order.
std::string Names(const std::map<std::string, WIN32_FIND_DATAA>& entries) {
    std::string names;
    for (const auto& entry : entries) names += (names.empty() ? "" : " ") + entry.first;
    return names;
}

TEST(FindFirstFileA, WildcardsInTheLastComponent) {
    TempDirectory dir;
    for (const char* name : {"A.bin.001.div", "A.bin.002.div", "A.bin.1000.div", "A.bin.div",
                             "A.bin.001.div.md5", "A.bin.salvage.bat", "B.bin.001.div"}) {
        MakeFile(dir.Path(name));
    }
    struct Row {
        const char* pattern;
        const char* names;
    } rows[] = {
        {"A.bin.*.div", "A.bin.001.div A.bin.002.div A.bin.1000.div"},
        {"A.bin.???.div", "A.bin.001.div A.bin.002.div"},
        {"*.bat", "A.bin.salvage.bat"},
        {"?.bin.001.div", "A.bin.001.div B.bin.001.div"},
        {"A.bin.*",
         "A.bin.001.div A.bin.001.div.md5 A.bin.002.div A.bin.1000.div A.bin.div "
         "A.bin.salvage.bat"},
        {"A.bin.001.div", "A.bin.001.div"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.names, Names(List(dir.Path(row.pattern)))) << row.pattern;
    }
}

// "?" takes a double-byte character whole, and its second byte (0x5C in 表,
// a backslash's byte) neither separates nor matches alone.
TEST(FindFirstFileA, NamesAreCodePage932) {
    TempDirectory dir;
    // The folder and the name joined as bytes: a path object would take the
    // name for another encoding.
    const std::string in = dir.Path("");
    const std::string table = "\x95\x5C";  // 表
    MakeFile(in + table + "1.txt");
    MakeFile(in + table + table + ".txt");
    MakeFile(in + table + "12.txt");
    EXPECT_EQ(table + "1.txt " + table + table + ".txt", Names(List(in + table + "?.txt")));
    EXPECT_EQ(table + "12.txt", Names(List(in + table + "12.*")));
}

TEST(FindFirstFileA, LettersMatchInEitherCase) {
    TempDirectory dir;
    MakeFile(dir.Path("Disk.VHD.001.div"));
    EXPECT_EQ("Disk.VHD.001.div", Names(List(dir.Path("disk.vhd.*.DIV"))));
}

TEST(FindFirstFileA, EntriesTellAttributesAndSizes) {
    TempDirectory dir;
    WriteWholeFile(dir.Path("file"), std::string(70000, 'x'));
    ASSERT_TRUE(std::filesystem::create_directory(dir.Path("folder")));
    // A file past 4 GiB, sparse, for the size's high half.
    HANDLE large = CreateFileA(dir.Path("large").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, large);
    LONG high = 1;
    ASSERT_NE(INVALID_SET_FILE_POINTER, SetFilePointer(large, 5, &high, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(large));
    CloseHandle(large);

    const auto entries = List(dir.Path("*"));
    ASSERT_EQ(". .. file folder large", Names(entries)) << "with the folder and its parent";
    const WIN32_FIND_DATAA& file = entries.at("file");
    EXPECT_EQ(0u, file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(0u, file.nFileSizeHigh);
    EXPECT_EQ(70000u, file.nFileSizeLow);
    EXPECT_NE(0u, file.ftLastWriteTime.dwHighDateTime);
    EXPECT_NE(0u, entries.at("folder").dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(1u, entries.at("large").nFileSizeHigh);
    EXPECT_EQ(5u, entries.at("large").nFileSizeLow);
}

TEST(FindFirstFileA, NothingFoundAndMissingFolder) {
    TempDirectory dir;
    MakeFile(dir.Path("A.bin"));
    DWORD error = 0;
    EXPECT_TRUE(List(dir.Path("A.bin.*.div"), &error).empty());
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, error);
    EXPECT_TRUE(List(dir.Path("missing\\*"), &error).empty());
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, error);
}

TEST(FindNextFileA, OneMatchThenNoMoreFiles) {
    TempDirectory dir;
    MakeFile(dir.Path("A.bin"));
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(dir.Path("A.bin").c_str(), &entry);
    ASSERT_NE(INVALID_HANDLE_VALUE, find);
    EXPECT_STREQ("A.bin", entry.cFileName);
    EXPECT_FALSE(FindNextFileA(find, &entry));
    EXPECT_EQ(ERROR_NO_MORE_FILES, GetLastError());
    EXPECT_TRUE(FindClose(find));
}

}  // namespace
