#include <gtest/gtest.h>

#include <string>

#include "app/LastError.h"
#include "core/CvkString.h"
#include "platform/Platform.h"

namespace {

// The code, and the system's English text when it has one; plain ASCII
// whatever the system's language (the Windows build runs under a Japanese
// locale here).
TEST(FormatLastErrorInEnglish, CodeAndPlainText) {
    CvkString text;
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, FormatLastErrorInEnglish(text));
    const std::string found = text.GetText();
    EXPECT_EQ(0u, found.rfind("error 0x00000002: ", 0)) << found;
    EXPECT_GT(found.size(), std::string("error 0x00000002: ").size());
    for (char c : found) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << found;
    EXPECT_NE('\n', found.back());

    // A code the system has no text for gives the code alone.
    SetLastError(0xC0001234u);
    FormatLastErrorInEnglish(text);
    EXPECT_STREQ("error 0xC0001234", text.GetText());
}

}  // namespace
