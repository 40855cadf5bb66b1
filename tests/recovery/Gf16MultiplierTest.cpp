#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <vector>

#include "platform/Platform.h"
#include "recovery/Gf16.h"
#include "recovery/Gf16Multiplier.h"
#include "recovery/RecoveryConstants.h"

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes RandomBytes(std::mt19937& random, size_t length) {
    Bytes bytes(length);
    for (unsigned char& byte : bytes) byte = (unsigned char)random();
    return bytes;
}

// targets[t] ^= factors[t] * source, word by word with the scalar product.
void ScalarMultiplyAdd(const unsigned char* source, const std::vector<uint16_t>& factors,
                       std::vector<Bytes>& targets, size_t offset, size_t length) {
    for (size_t t = 0; t < factors.size(); ++t) {
        unsigned char* target = targets[t].data() + offset;
        for (size_t i = 0; i < length; i += 2) {
            uint16_t product = Gf16Multiply(factors[t], (uint16_t)(source[i] | source[i + 1] << 8));
            target[i] ^= (unsigned char)product;
            target[i + 1] ^= (unsigned char)(product >> 8);
        }
    }
}

class Gf16MultiplierKernel : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (!Gf16Multiplier::KernelSupported(GetParam())) {
            GTEST_SKIP() << "this processor has no " << Gf16Multiplier::NameOfKernel(GetParam());
        }
    }
};

TEST_P(Gf16MultiplierKernel, RunsTheKernelAsked) {
    Gf16Multiplier multiplier(GetParam());
    EXPECT_EQ(GetParam(), multiplier.Kernel());
    EXPECT_STREQ(Gf16Multiplier::NameOfKernel(GetParam()), multiplier.KernelName());
}

// Random data and factors (0 and 1 among them), against the table kernel and
// the scalar product: lengths around the vector units, the scratch block
// (2048 bytes) and a tail of every even length below 64; odd target counts;
// source and targets at odd addresses.
TEST_P(Gf16MultiplierKernel, EqualsTheTableKernel) {
    const size_t kLengths[] = {0,   2,   30,   32,   34,   62,   64,   66,   126,
                               128, 190, 2046, 2048, 2050, 2110, 4096, 6206, 8192};
    const int kCounts[] = {1, 2, 3, 7, 8, 9, 33};
    std::mt19937 random(GetParam() * 1000 + 7);
    for (size_t length : kLengths) {
        for (int count : kCounts) {
            size_t offset = random() % 31;
            Bytes source = RandomBytes(random, length + offset);
            std::vector<uint16_t> factors(count);
            for (uint16_t& factor : factors) factor = (uint16_t)random();
            factors[0] = (uint16_t)(random() % 3);  // 0, 1 or 2
            std::vector<Bytes> kernel, table, scalar;
            for (int t = 0; t < count; ++t) {
                kernel.push_back(RandomBytes(random, length + offset + t));
                table.push_back(kernel.back());
                scalar.push_back(kernel.back());
            }
            std::vector<void*> kernelTargets, tableTargets;
            for (int t = 0; t < count; ++t) {
                kernelTargets.push_back(kernel[t].data() + offset + t);
                tableTargets.push_back(table[t].data() + offset + t);
            }
            Gf16Multiplier vector(GetParam()), reference(kGf16KernelTable);
            ASSERT_EQ(1, vector.Prepare(factors.data(), count));
            ASSERT_EQ(1, reference.Prepare(factors.data(), count));
            ASSERT_EQ(1, vector.MultiplyAdd(source.data() + offset, kernelTargets.data(), length));
            ASSERT_EQ(1,
                      reference.MultiplyAdd(source.data() + offset, tableTargets.data(), length));
            for (int t = 0; t < count; ++t) {
                std::vector<Bytes> one(1, scalar[t]);
                ScalarMultiplyAdd(source.data() + offset, {factors[t]}, one, offset + t, length);
                ASSERT_EQ(one[0], table[t]) << "length " << length << " target " << t;
                ASSERT_EQ(table[t], kernel[t]) << "length " << length << " target " << t << " of "
                                               << count << ", factor " << factors[t];
            }
        }
    }
}

// One preparation serves every stripe: two halves give the whole.
TEST_P(Gf16MultiplierKernel, PreparedOnceForManyStripes) {
    std::mt19937 random(99);
    const size_t kStripe = 4096 + 192, kCount = 5;
    Bytes source = RandomBytes(random, 2 * kStripe);
    std::vector<uint16_t> factors;
    for (size_t t = 0; t < kCount; ++t) factors.push_back(RecoveryCoefficient(3, (uint32_t)t));
    std::vector<Bytes> striped(kCount, Bytes(2 * kStripe)), whole = striped;
    Gf16Multiplier multiplier(GetParam());
    ASSERT_EQ(1, multiplier.Prepare(factors.data(), kCount));
    for (size_t stripe = 0; stripe < 2; ++stripe) {
        std::vector<void*> targets;
        for (Bytes& target : striped) targets.push_back(target.data() + stripe * kStripe);
        ASSERT_EQ(
            1, multiplier.MultiplyAdd(source.data() + stripe * kStripe, targets.data(), kStripe));
    }
    ScalarMultiplyAdd(source.data(), factors, whole, 0, 2 * kStripe);
    for (size_t t = 0; t < kCount; ++t) EXPECT_EQ(whole[t], striped[t]) << t;
}

TEST_P(Gf16MultiplierKernel, RefusesAnOddLength) {
    uint16_t factor = 3;
    Bytes source(65, 1), target(65, 2);
    void* targets[] = {target.data()};
    Gf16Multiplier multiplier(GetParam());
    ASSERT_EQ(1, multiplier.Prepare(&factor, 1));
    SetLastError(0);
    EXPECT_EQ(0, multiplier.MultiplyAdd(source.data(), targets, 65));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    EXPECT_EQ(Bytes(65, 2), target);
}

INSTANTIATE_TEST_SUITE_P(Gf16Multiplier, Gf16MultiplierKernel,
                         testing::Values(kGf16KernelTable, kGf16KernelSsse3, kGf16KernelAvx2),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(Gf16Multiplier::NameOfKernel(info.param));
                         });

#if defined(__i386__)
// Calls function(argument) with the stack 4 bytes off the 16-byte alignment
// that i686 code compiled by GCC keeps, as code from elsewhere (the system
// starting a thread, a callback from a library) may call in on 32-bit
// Windows.
__attribute__((naked, noinline)) void CallOnMisalignedStack(void (*)(void*), void*) {
    asm volatile(
        "push %ebp\n\t"
        "mov %esp, %ebp\n\t"
        "and $-16, %esp\n\t"
        "sub $8, %esp\n\t"
        "push 12(%ebp)\n\t"
        "call *8(%ebp)\n\t"
        "mov %ebp, %esp\n\t"
        "pop %ebp\n\t"
        "ret\n\t");
}

struct MisalignedCall {
    int kernel;
    Bytes source;
    std::vector<Bytes> targets;
    int result;
};

void MultiplyAddFromMisalignedCall(void* argument) {
    MisalignedCall& call = *(MisalignedCall*)argument;
    std::vector<uint16_t> factors = {1, 7, 0x8000, 12345};
    std::vector<void*> targets;
    for (Bytes& target : call.targets) targets.push_back(target.data());
    Gf16Multiplier multiplier(call.kernel);
    call.result = multiplier.Prepare(factors.data(), 4) &&
                  multiplier.MultiplyAdd(call.source.data(), targets.data(), call.source.size());
}

// Every kernel keeps its vectors aligned when called on a misaligned stack
// (a fault under 32-bit Windows otherwise), and gives the same bytes. Only
// the 32-bit build has such a stack to test.
TEST(Gf16Multiplier, KernelsRunOnAMisalignedStack) {
    for (int kernel = 0; kernel < kGf16KernelCount; ++kernel) {
        if (!Gf16Multiplier::KernelSupported(kernel)) continue;
        std::mt19937 random(3);
        MisalignedCall call = {kernel, RandomBytes(random, 4096 + 34), {}, 0};
        call.targets.assign(4, RandomBytes(random, call.source.size()));
        MisalignedCall expected = call;
        CallOnMisalignedStack(MultiplyAddFromMisalignedCall, &call);
        MultiplyAddFromMisalignedCall(&expected);
        EXPECT_EQ(1, call.result) << Gf16Multiplier::NameOfKernel(kernel);
        EXPECT_EQ(expected.targets, call.targets) << Gf16Multiplier::NameOfKernel(kernel);
    }
}
#endif

TEST(Gf16Multiplier, AKernelNotAtHandGivesTheBest) {
    EXPECT_TRUE(Gf16Multiplier::KernelSupported(Gf16Multiplier::BestKernel()));
    EXPECT_EQ(Gf16Multiplier::BestKernel(), Gf16Multiplier().Kernel());
    EXPECT_EQ(Gf16Multiplier::BestKernel(), Gf16Multiplier(kGf16KernelCount).Kernel());
    EXPECT_FALSE(Gf16Multiplier::KernelSupported(-2));
    EXPECT_STREQ("", Gf16Multiplier::NameOfKernel(kGf16KernelCount));
}

TEST(Gf16Multiplier, RefusesANegativeCount) {
    uint16_t factor = 3;
    Gf16Multiplier multiplier;
    ASSERT_EQ(1, multiplier.Prepare(&factor, 1));
    SetLastError(0);
    EXPECT_EQ(0, multiplier.Prepare(&factor, -1));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    EXPECT_EQ(0, multiplier.Count());
}

// A recovery slice small enough to work out by hand. Inputs D0 = (1, 0x100),
// D1 = (2, 0), D2 = (0x8000, 1), with constants 2, 4 and 16:
//   R_0 = D0 + D1 + D2 = (0x8003, 0x0101);
//   R_1 = 2 D0 + 4 D1 + 16 D2 = (2 + 8 + x^19, 0x200 + 16), where
//         x^19 = x^3 * x^16 = x^3 (x^12 + x^3 + x + 1) = 0x8058: (0x8052, 0x0210);
//   R_2 = 4 D0 + 16 D1 + 256 D2 = (4 + 0x20 + x^23, 0x400 + 0x100), where
//         x^23 = x^4 * x^19 = x^19 + x^10 + x^8 + x^7 = 0x85D8: (0x85FC, 0x0500).
TEST(Gf16Multiplier, GoldenRecoverySlices) {
    const unsigned char kInputs[3][4] = {{1, 0, 0, 1}, {2, 0, 0, 0}, {0, 0x80, 1, 0}};
    const unsigned char kExpected[3][4] = {
        {0x03, 0x80, 0x01, 0x01}, {0x52, 0x80, 0x10, 0x02}, {0xFC, 0x85, 0x00, 0x05}};
    for (int kernel = 0; kernel < kGf16KernelCount; ++kernel) {
        if (!Gf16Multiplier::KernelSupported(kernel)) continue;
        unsigned char slices[3][4] = {};
        void* targets[] = {slices[0], slices[1], slices[2]};
        Gf16Multiplier multiplier(kernel);
        for (int i = 0; i < 3; ++i) {
            uint16_t factors[3];
            for (uint32_t e = 0; e < 3; ++e) factors[e] = RecoveryCoefficient(i, e);
            ASSERT_EQ(1, multiplier.Prepare(factors, 3));
            ASSERT_EQ(1, multiplier.MultiplyAdd(kInputs[i], targets, 4));
        }
        for (int e = 0; e < 3; ++e) {
            EXPECT_EQ(0, memcmp(kExpected[e], slices[e], 4))
                << multiplier.KernelName() << " exponent " << e;
        }
    }
}

}  // namespace
