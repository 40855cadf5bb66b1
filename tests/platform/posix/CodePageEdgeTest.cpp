// Where the POSIX layer meets the system: a code page 932 path lands on disk
// under its UTF-8 name, a path that is not code page 932 text is refused, and
// the command line's UTF-8 becomes wide text as Windows decodes it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/Platform.h"
#include "platform/PosixInternal.h"
#include "tests/TempDirectory.h"

namespace {

TEST(PosixCodePage, NamesOnDiskAreUtf8) {
    TempDirectory dir;
    const std::string name = "\x83\x5C\x83\x74\x83\x67 \x94\x5C.dat";  // ソフト 能.dat
    HANDLE file = CreateFileA(dir.Path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);
    struct stat info;
    EXPECT_EQ(0, stat(dir.Path(u8"\u30BD\u30D5\u30C8 \u80FD.dat").c_str(), &info));
    EXPECT_NE(0, stat(dir.Path(name).c_str(), &info));
}

TEST(PosixCodePage, PathsThatAreNotCodePage932AreRefused) {
    TempDirectory dir;
    const char* const names[] = {
        "a\x81",      // a lead byte without its second byte
        "a\x81\x20",  // a lead byte before a byte no character ends in
        "a\x85\x40",  // a pair the code page leaves undefined
    };
    for (const char* name : names) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(INVALID_HANDLE_VALUE,
                  CreateFileA(dir.Path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_EQ(ERROR_INVALID_NAME, GetLastError());
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(dir.Path(name).c_str()));
        EXPECT_EQ(ERROR_INVALID_NAME, GetLastError());
    }
}

// A drive path is refused as Windows refuses a drive it does not have, and
// never taken as a name of the current folder.
TEST(PosixCodePage, DrivePathsNameNothing) {
    for (const char* path : {"Y:s.bin", "y:\\s.bin", "Y:"}) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError()) << path;
        struct stat info;
        EXPECT_NE(0, stat(path, &info)) << path;
    }
}

TEST(PosixCodePage, Cp932ToUtf8AsWindowsMapsIt) {
    struct Row {
        std::string cp932;
        std::string utf8;
    };
    const Row rows[] = {
        {"\x95\x5C\\x", u8"\u8868\\x"},
        {"\xB1\x80\xA0\xFD", u8"\uFF71\u0080\uF8F0\uF8F1"},
        {"\x81\x60", u8"\uFF5E"},
        {"", ""},
    };
    for (const Row& row : rows) {
        std::string utf8;
        EXPECT_TRUE(posix::Cp932ToUtf8(row.cp932.data(), row.cp932.size(), utf8)) << row.utf8;
        EXPECT_EQ(row.utf8, utf8);
    }
}

TEST(PosixCodePage, Utf8ToWideReplacesWhatIsNotUtf8) {
    struct Row {
        const char* label;
        std::string utf8;
        std::wstring wide;
    };
    const Row rows[] = {
        {"plain", "a.bin", L"a.bin"},
        {"three and four bytes", u8"\u8868\U0001F600", L"\u8868\U0001F600"},
        {"a stray byte",
         "a\xFF"
         "b",
         L"a\uFFFD"
         L"b"},
        {"a sequence cut short", "a\xE8\xA1", L"a\uFFFD"},
        {"a sequence cut by a plain byte",
         "\xE8\xA1"
         "b",
         L"\uFFFD"
         L"b"},
        {"an overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"a surrogate", "\xED\xA0\x80", L"\uFFFD"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.wide, posix::Utf8ToWide(row.utf8)) << row.label;
}

// From the bytes the system lists to main's arguments: UTF-8 decoded, what
// is not UTF-8 a U+FFFD, and each argument in code page 932 as Windows' C
// runtime makes it (best fit, '?' for what has no form), so the exactness
// check sees what was lost.
TEST(PosixCodePage, ArgumentsArriveAsWindowsGivesThem) {
    const char kListed[] =
        "kerfcut\0"
        "1\0"
        "\xE8\xA1\xA8 \"x\".bin\0"
        "caf\xC3\xA9\0"
        "\xFF\\";
    const std::string listed(kListed, sizeof kListed);  // the last NUL included
    const std::wstring line = posix::WideCommandLine(listed);
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(nullptr, wide);
    ASSERT_EQ(5, count);
    EXPECT_EQ(std::wstring(L"\u8868 \"x\".bin"), wide[2]);
    EXPECT_EQ(std::wstring(L"\uFFFD\\"), wide[4]);
    LocalFree(wide);

    char original[] = "unset";
    char* argv[] = {original, original, original, original, original, nullptr};
    posix::TakeAnsiArguments(line.c_str(), 5, argv);
    EXPECT_STREQ("kerfcut", argv[0]);
    EXPECT_STREQ("1", argv[1]);
    EXPECT_STREQ("\x95\x5C \"x\".bin", argv[2]);
    EXPECT_STREQ("cafe", argv[3]);
    EXPECT_STREQ("?\\", argv[4]);
}

// Each character counts by its UTF-8 bytes, the units Linux limits a name in:
// three for kana, kanji (also one whose second byte is 0x5C) and half-width
// katakana alike.
TEST(PosixCodePage, FileNameLengthCountsUtf8Bytes) {
    EXPECT_EQ(3, PlatformFileNameLength("\x82\xA0"));            // あ
    EXPECT_EQ(3, PlatformFileNameLength("\x95\x5C"));            // 表
    EXPECT_EQ(3, PlatformFileNameLength("\xB1"));                // ｱ
    EXPECT_EQ(8, PlatformFileNameLength("\x82\xA0\x95\x5C.b"));  // あ表.b
}

}  // namespace
