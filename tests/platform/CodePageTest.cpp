// Code page 932 as the commands see it, the same on both builds: the wide
// command line's conversion to the ANSI code page, and paths that are code
// page 932 text, whose separators are where Windows sees them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Platform.h"
#include "tests/TempDirectory.h"

namespace {

struct Conversion {
    const char* label;
    const wchar_t* wide;
    DWORD flags;
    std::string bytes;
    bool usedDefault;
};

TEST(CodePage932, WideCharToMultiByteAsWindows) {
    const DWORD kNoBestFit = WC_NO_BEST_FIT_CHARS;
    const Conversion rows[] = {
        {"ASCII", L"a/b\\c", kNoBestFit, "a/b\\c", false},
        {"0x5C second byte", L"\u8868.bin", kNoBestFit, "\x95\x5C.bin", false},
        {"katakana and a blank", L"\u30BD\u30D5\u30C8 \u80FD", kNoBestFit,
         "\x83\x5C\x83\x74\x83\x67 \x94\x5C", false},
        {"half-width katakana", L"\uFF71", kNoBestFit, "\xB1", false},
        {"full-width tilde", L"\uFF5E", kNoBestFit, "\x81\x60", false},
        {"0x80 and the private-use bytes", L"\u0080\uF8F0\uF8F3", kNoBestFit, "\x80\xA0\xFF",
         false},
        {"yen sign, exact only", L"a\u00A5b", kNoBestFit, "a?b", true},
        {"yen sign, best fit", L"a\u00A5b", 0, "a\\b", false},
        {"accented letter, exact only", L"caf\u00E9", kNoBestFit, "caf?", true},
        {"accented letter, best fit", L"caf\u00E9", 0, "cafe", false},
        {"wave dash has no exact form", L"\u301C", kNoBestFit, "?", true},
        {"wave dash has no best fit either", L"\u301C", 0, "?", true},
        {"a letter of no code page", L"a\u0100c", 0, "a?c", true},
        {"replacement character", L"\uFFFD", 0, "?", true},
    };
    for (const Conversion& row : rows) {
        char bytes[64];
        BOOL usedDefault = !row.usedDefault;
        const int length = WideCharToMultiByte(CP_ACP, row.flags, row.wide, -1, bytes, sizeof bytes,
                                               nullptr, &usedDefault);
        EXPECT_EQ(static_cast<int>(row.bytes.size()) + 1, length) << row.label;
        EXPECT_EQ(row.bytes, std::string(bytes)) << row.label;
        EXPECT_EQ(row.usedDefault, usedDefault != FALSE) << row.label;
        // The length alone, asked with no buffer, is the same.
        EXPECT_EQ(length, WideCharToMultiByte(CP_ACP, row.flags, row.wide, -1, nullptr, 0, nullptr,
                                              nullptr))
            << row.label;
    }
    char small[2];
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(0,
              WideCharToMultiByte(CP_ACP, 0, L"\u8868", -1, small, sizeof small, nullptr, nullptr));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
}

// The strict conversion to wide characters that the recovery set's names
// take: the length asked alone, with and without the terminating NUL, a
// buffer too small, and a text that is not code page 932.
TEST(CodePage932, MultiByteToWideCharAsWindows) {
    const char text[] = "a\x95\x5C\xB1";  // a, 表 (0x5C second byte), half-width ア
    EXPECT_EQ(3, MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text, 4, nullptr, 0));
    EXPECT_EQ(4, MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0));
    WCHAR wide[4] = {1, 1, 1, 1};
    ASSERT_EQ(4, MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text, -1, wide, 4));
    EXPECT_EQ(0x61u, static_cast<unsigned>(wide[0]));
    EXPECT_EQ(0x8868u, static_cast<unsigned>(wide[1]));
    EXPECT_EQ(0xFF71u, static_cast<unsigned>(wide[2]));
    EXPECT_EQ(0u, static_cast<unsigned>(wide[3]));
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(0, MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text, 4, wide, 2));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    for (const char* invalid : {"a\x81", "\x85\x40", "\x81\x1F"}) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(0, MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, invalid, -1, wide, 4))
            << invalid;
        EXPECT_EQ(ERROR_NO_UNICODE_TRANSLATION, GetLastError()) << invalid;
    }
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Create(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// A backslash after あ (0x82 0xA0) separates; the 0x5C second byte of 表
// (0x95 0x5C) does not, so 表.bin is one name even where no folder 0x95
// exists. A file made through one spelling is found through the other.
TEST(CodePage932, PathsSeparateWhereWindowsSeesSeparators) {
    TempDirectory dir;
    const std::string root = dir.Path("");
    ASSERT_TRUE(Create(root + "\x95\x5C.bin")) << GetLastError();
    EXPECT_TRUE(Exists(root + "\x95\x5C.bin"));
    // The folder あ, made by its Unicode name.
    std::filesystem::create_directory(std::filesystem::path(root) /
                                      std::filesystem::u8path(u8"\u3042"));
    ASSERT_TRUE(Create(root + "\x82\xA0\\x.bin")) << GetLastError();
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY,
              GetFileAttributesA((root + "\x82\xA0").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(Exists(root + "\x82\xA0/x.bin"));
    std::filesystem::create_directory(root + "d");
    ASSERT_TRUE(Create(root + "d\\\x95\x5C\x83\x5C.bin"));  // d\表ソ.bin
    EXPECT_TRUE(Exists(root + "d/\x95\x5C\x83\x5C.bin"));
    ASSERT_TRUE(MoveFileExA((root + "d\\\x95\x5C\x83\x5C.bin").c_str(),
                            (root + "\x95\x5C\x83\x5C.bin").c_str(), 0));
    EXPECT_TRUE(Exists(root + "\x95\x5C\x83\x5C.bin"));
    EXPECT_FALSE(Exists(root + "d\\\x95\x5C\x83\x5C.bin"));
}

}  // namespace
