/*
 * Checks the text FormatLastError builds from the thread's last-error code: the code in brackets
 * as eight hex digits, a blank, any system message, and a closing line feed.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/LastError.h"
#include "core/CvkString.h"
#include "platform/Platform.h"

namespace {

TEST(FormatLastError, CodeThenSystemTextWithItsLineEnd) {
    CvkString text("old");
    SetLastError(ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, FormatLastError(text));
    const std::string result = text.GetText();
    EXPECT_EQ(0u, result.rfind("[0x00000003] ", 0)) << result;
    // The bracketed code with its blank takes 13 characters and the line feed one, so only a
    // message exceeds 14.
    EXPECT_GT(result.size(), 14u) << "the system's text follows the code";
    EXPECT_EQ('\n', result.back());
}

TEST(FormatLastError, CodeWithoutTextStillEndsTheLine) {
    CvkString text;
    SetLastError(0x0ABCDEF1);
    EXPECT_EQ(0x0ABCDEF1u, FormatLastError(text));
    EXPECT_STREQ("[0x0ABCDEF1] \n", text.GetText());
}

}  // namespace
