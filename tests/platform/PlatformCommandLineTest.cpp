// The wide command line and its conversion, on both builds.
#include <gtest/gtest.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "platform/Platform.h"

namespace {

// Checks how a wide command line splits into arguments and how wide text converts to the ANSI code
// page. Split copies each argument into its own string before LocalFree releases the array, so the
// results outlive it. A null array fails the expectation but yields an empty vector, and the
// calling test goes on.
std::vector<std::wstring> Split(const wchar_t* line) {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(line, &count);
    EXPECT_NE(nullptr, arguments);
    std::vector<std::wstring> result;
    for (int i = 0; arguments != nullptr && i < count; ++i) result.push_back(arguments[i]);
    LocalFree(arguments);
    return result;
}

struct SplitCase {
    const wchar_t* line;
    std::vector<std::wstring> arguments;
};

TEST(PlatformCommandLine, SplitsAsWindowsDoes) {
    // Backslashes escape only in front of a quote: in the last row three of them and a quote give
    // one backslash and a literal quote, while a\b keeps its single one.
    const SplitCase cases[] = {
        {L"p.exe 1 a.bin", {L"p.exe", L"1", L"a.bin"}},
        {L"\"C:\\x y\\p.exe\" \"a b.bin\"\tout", {L"C:\\x y\\p.exe", L"a b.bin", L"out"}},
        {L"p a\\b \"c\\\\\" \"d\\\"e\"", {L"p", L"a\\b", L"c\\", L"d\"e"}},
        {L"p \"\" x\"y z\"", {L"p", L"", L"xy z"}},
        {L"p a\\\\\\\"b", {L"p", L"a\\\"b"}},
    };
    for (const SplitCase& row : cases) {
        EXPECT_EQ(row.arguments, Split(row.line))
            << std::string(row.line, row.line + wcslen(row.line));
    }
}

// The command line this process was started with splits into arguments
// that all convert back without a substitute.
TEST(PlatformCommandLine, OwnCommandLineConvertsExactly) {
    const std::vector<std::wstring> arguments = Split(GetCommandLineW());
    ASSERT_GE(arguments.size(), 1u);
    for (const std::wstring& argument : arguments) {
        // Starts as TRUE, so the check below passes only if the call clears it.
        BOOL usedDefault = TRUE;
        char bytes[4096];
        EXPECT_GT(WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, argument.c_str(), -1, bytes,
                                      sizeof bytes, nullptr, &usedDefault),
                  0);
        EXPECT_FALSE(usedDefault);
    }
}

TEST(PlatformCommandLine, ConversionTellsASubstitute) {
    char bytes[16];
    BOOL usedDefault = TRUE;
    // The length -1 includes the terminating null, hence 4 for three letters.
    EXPECT_EQ(4, WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, L"abc", -1, bytes, sizeof bytes,
                                     nullptr, &usedDefault));
    EXPECT_STREQ("abc", bytes);
    EXPECT_FALSE(usedDefault);
    // U+0100 is in no code page the command runs under.
    EXPECT_EQ(4, WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, L"a\u0100c", -1, bytes,
                                     sizeof bytes, nullptr, &usedDefault));
    // Without WC_NO_BEST_FIT_CHARS a similar letter could replace U+0100 without setting the flag.
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ('a', bytes[0]);
    EXPECT_EQ('c', bytes[2]);
    // Asking for the length writes nothing.
    EXPECT_EQ(4, WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, L"abc", -1, nullptr, 0, nullptr,
                                     nullptr));
}

}  // namespace
