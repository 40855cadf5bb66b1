/*
 * Checks the constants that tie each input slice to a power of x in the 16-bit field, against
 * literal values and against the Gf16 functions. A slice index leads to a logarithm, the logarithm
 * to a constant, and the constant raised to an exponent to a coefficient.
 */
#include <gtest/gtest.h>

#include <vector>

#include "recovery/Gf16.h"
#include "recovery/RecoveryConstants.h"

namespace {

TEST(RecoveryConstants, FirstConstants) {
    // Powers of x whose exponents share no factor with 65535 = 3 * 5 * 17 * 257: 1, 2, 4, 7, 8,
    // 11, 13, 14, 16, 19, 22. So 4107 is x^16, and 32856 is x^19 because 17 and 18 are skipped.
    const uint16_t kFirst[] = {2, 4, 16, 128, 256, 2048, 8192, 16384, 4107, 32856, 17132};
    for (int i = 0; i < (int)(sizeof kFirst / sizeof kFirst[0]); ++i) {
        EXPECT_EQ(kFirst[i], RecoveryInputConstant(i)) << "slice " << i;
    }
}

// Every input slice has its own constant, and each generates the group
// (its logarithm shares no factor with 65535), up to the last slice allowed.
TEST(RecoveryConstants, AllDistinctGenerators) {
    std::vector<bool> seen(65536);
    uint32_t previous = 0;
    for (int i = 0; i < kRecoveryMaxInputSlices; ++i) {
        uint32_t n = RecoveryInputLog(i);
        // Starting from 0, this also keeps 0 from being a valid logarithm.
        ASSERT_GT(n, previous) << i;
        ASSERT_TRUE(n % 3 && n % 5 && n % 17 && n % 257) << i;
        uint16_t c = RecoveryInputConstant(i);
        ASSERT_EQ(Gf16Exp(n), c);
        ASSERT_FALSE(seen[c]) << i;
        seen[c] = true;
        previous = n;
    }
    EXPECT_EQ(65534u, RecoveryInputLog(kRecoveryMaxInputSlices - 1));
}

struct OutOfRange {
    const char* name;
    int sliceIndex;
};

const OutOfRange kOutOfRange[] = {{"Negative", -1}, {"OnePastTheLast", kRecoveryMaxInputSlices}};

class RecoveryConstantsOutOfRange : public testing::TestWithParam<OutOfRange> {};

TEST_P(RecoveryConstantsOutOfRange, GiveZero) {
    EXPECT_EQ(0u, RecoveryInputLog(GetParam().sliceIndex));
    EXPECT_EQ(0, RecoveryInputConstant(GetParam().sliceIndex));
    // Exponent 1, since Gf16Power(0, 0) is 1.
    EXPECT_EQ(0, RecoveryCoefficient(GetParam().sliceIndex, 1));
}

INSTANTIATE_TEST_SUITE_P(RecoveryConstants, RecoveryConstantsOutOfRange,
                         testing::ValuesIn(kOutOfRange),
                         [](const testing::TestParamInfo<OutOfRange>& info) {
                             return info.param.name;
                         });

TEST(RecoveryConstants, CoefficientIsThePower) {
    const int kSlices[] = {0, 1, 7, 128, 4095, kRecoveryMaxInputSlices - 1};
    // Large exponents make the logarithm wrap: for the last slice, 65534 * 1000 is 64535 modulo
    // 65535.
    const uint32_t kExponents[] = {0, 1, 2, 255, 257, 1000, kRecoveryMaxExponent};
    for (int i : kSlices) {
        for (uint32_t e : kExponents) {
            EXPECT_EQ(Gf16Power(RecoveryInputConstant(i), e), RecoveryCoefficient(i, e))
                << "slice " << i << " exponent " << e;
        }
    }
}

}  // namespace
