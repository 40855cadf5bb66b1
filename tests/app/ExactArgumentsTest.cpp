#include <gtest/gtest.h>

#include "app/ExactArguments.h"
#include "platform/Platform.h"

namespace {

// The test program is started with plain arguments, which reach it exactly.
// (Arguments the code page cannot carry are tried on the command itself, in
// the golden-file cases of the Windows build.)
TEST(CheckExactArguments, PlainArgumentsAreExact) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(1, CheckExactArguments(0, nullptr, 1, 2));
    EXPECT_EQ(ERROR_SUCCESS, GetLastError());
}

}  // namespace
