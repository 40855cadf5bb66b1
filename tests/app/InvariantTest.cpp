// Release builds define NDEBUG; the check must hold in them too, so this file
// is compiled as they are, whatever the build type.
#ifndef NDEBUG
#define NDEBUG
#endif

#include <gtest/gtest.h>

#include <string>

#include "app/Invariant.h"

namespace {

// The line a failed check writes, as a regular expression of the kinds
// GoogleTest takes on every system (the plus of the condition escaped).
std::string BrokenLine(int line, const char* condition) {
    return "broken invariant at InvariantTest\\.cpp:" + std::to_string(line) + ": " + condition;
}

int Calls(int& count, int result) {
    ++count;
    return result;
}

TEST(Invariant, HeldGoesOnAndEvaluatesTheConditionOnce) {
    int count = 0;
    CHECK_INVARIANT(Calls(count, 1) == 1);
    EXPECT_EQ(1, count);
}

TEST(InvariantDeathTest, BrokenAbortsWithALineNamingItDespiteNdebug) {
    const int line = __LINE__ + 1;
    EXPECT_DEATH(CHECK_INVARIANT(1 + 1 == 3), BrokenLine(line, "1 \\+ 1 == 3"));
}

TEST(InvariantDeathTest, BrokenCallIsNamedAsWritten) {
    int count = 0;
    const int line = __LINE__ + 1;
    EXPECT_DEATH(CHECK_INVARIANT(Calls(count, 0)), BrokenLine(line, "Calls\\(count, 0\\)"));
}

}  // namespace
