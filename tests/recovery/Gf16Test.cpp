#include <gtest/gtest.h>

#include <random>

#include "recovery/Gf16.h"

namespace {

// The product by shift and add, reducing by the generator at each step: an
// independent check of the log and exp tables.
uint16_t CarrylessProduct(uint16_t a, uint16_t b) {
    uint32_t product = 0, shifted = a;
    for (int bit = 0; bit < 16; ++bit) {
        if (b >> bit & 1) product ^= shifted;
        shifted <<= 1;
        if (shifted & 0x10000) shifted ^= kGf16Generator;
    }
    return (uint16_t)product;
}

struct Fact {
    const char* name;
    uint16_t value;
    uint16_t expected;
};

// Hand-checked values: x^16 = x^12 + x^3 + x + 1 (0x100B) by the generator,
// and x^19 = x^3 * 0x100B.
const Fact kFacts[] = {
    {"TwoTimesTopBit", Gf16Multiply(2, 0x8000), 0x100B},
    {"SixteenTimesTopBit", Gf16Multiply(16, 0x8000), 0x8058},
    {"Exp16", Gf16Exp(16), 0x100B},
    {"ExpWrapsAtOrder", Gf16Exp(kGf16Order + 3), 8},
    {"LogOfEight", (uint16_t)Gf16Log(8), 3},
    {"InverseOfOne", Gf16Inverse(1), 1},
    {"InverseOfTwo", Gf16Multiply(2, Gf16Inverse(2)), 1},
    {"ZeroToTheZero", Gf16Power(0, 0), 1},
    {"ZeroToAPower", Gf16Power(0, 5), 0},
    {"DivideByZero", Gf16Divide(7, 0), 0},
    {"InverseOfZero", Gf16Inverse(0), 0},
    {"LogOfZero", (uint16_t)(Gf16Log(0) == kGf16Order), 1},
    {"PowerTwoTo255", Gf16Power(2, 255), Gf16Exp(255)},
};

class Gf16Fact : public testing::TestWithParam<Fact> {};

TEST_P(Gf16Fact, HasItsValue) { EXPECT_EQ(GetParam().expected, GetParam().value); }

INSTANTIATE_TEST_SUITE_P(Gf16, Gf16Fact, testing::ValuesIn(kFacts),
                         [](const testing::TestParamInfo<Fact>& info) { return info.param.name; });

// exp and log are inverse bijections between [0, 65535) and the nonzero
// elements: x generates the whole group.
TEST(Gf16, LogAndExpAreInverse) {
    for (uint32_t e = 0; e < kGf16Order; ++e) {
        ASSERT_EQ(e, Gf16Log(Gf16Exp(e))) << e;
    }
}

// The field's laws on random samples, the product against shift and add.
TEST(Gf16, FieldLawsOnSamples) {
    std::mt19937 random(24);
    for (int i = 0; i < 20000; ++i) {
        uint16_t a = (uint16_t)random(), b = (uint16_t)random(), c = (uint16_t)random();
        ASSERT_EQ(CarrylessProduct(a, b), Gf16Multiply(a, b)) << a << " " << b;
        ASSERT_EQ(Gf16Multiply(a, b), Gf16Multiply(b, a));
        ASSERT_EQ(Gf16Multiply(Gf16Multiply(a, b), c), Gf16Multiply(a, Gf16Multiply(b, c)));
        ASSERT_EQ(Gf16Multiply(a, b ^ c), Gf16Multiply(a, b) ^ Gf16Multiply(a, c));
        ASSERT_EQ(a, Gf16Multiply(a, 1));
        ASSERT_EQ(0, Gf16Multiply(a, 0));
        if (b != 0) {
            ASSERT_EQ(a, Gf16Divide(Gf16Multiply(a, b), b));
            ASSERT_EQ(1, Gf16Multiply(b, Gf16Inverse(b)));
            ASSERT_EQ(1, Gf16Power(b, kGf16Order));
        }
        uint32_t e = random() % 40;
        uint16_t repeated = 1;
        for (uint32_t k = 0; k < e; ++k) repeated = Gf16Multiply(repeated, a);
        ASSERT_EQ(repeated, Gf16Power(a, e)) << a << "^" << e;
    }
}

}  // namespace
