#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "recovery/Gf16.h"
#include "recovery/Gf16Multiplier.h"
#include "recovery/RecoveryConstants.h"
#include "recovery/RecoveryMatrix.h"

namespace {

typedef std::vector<unsigned char> Bytes;

struct System {
    const char* name;
    int inputs;
    std::vector<int> lost;
    std::vector<uint32_t> exponents;
    // The positions in exponents that the solve must choose; empty: any.
    std::vector<int> chosen;
};

std::vector<uint32_t> Range(uint32_t first, uint32_t count) {
    std::vector<uint32_t> exponents;
    for (uint32_t e = first; e < first + count; ++e) exponents.push_back(e);
    return exponents;
}

// Lost slices spread over the inputs: every step-th from start.
std::vector<int> Every(int start, int step, int count) {
    std::vector<int> lost;
    for (int j = 0; j < count; ++j) lost.push_back(start + j * step);
    return lost;
}

const System kSystems[] = {
    {"OneLostByParity", 5, {2}, {0}, {0}},
    {"ConsecutiveExponents", 12, {11, 0, 5}, {0, 1, 2}, {}},
    {"ConsecutiveExponentsInAnyOrder", 40, {30, 2, 17, 9}, {12, 10, 13, 11, 14}, {0, 1, 2, 3}},
    {"ExponentsWithGaps", 40, {30, 2, 17, 9}, {0, 2, 5, 6}, {0, 1, 2, 3}},
    {"MoreRecoverySlicesThanLost", 10, {3, 1}, {7, 3, 9, 12, 0}, {0, 1}},
    // No row ordering keeps a nonzero diagonal pivot without swapping rows.
    {"NeedsPivoting", 130, {0, 128, 129}, {0, 257, 258}, {0, 1, 2}},
    // Exponents 0 and 257 cannot tell inputs 0 and 128 apart (c_128 / c_0 =
    // 2^255, of order 257): the next exponent at hand is swapped in.
    {"SingularPairSwapsInAnother", 130, {0, 128}, {0, 257, 5}, {0, 2}},
    // A run of consecutive exponents is preferred wherever it stands.
    {"RunAmongGaps", 40, {7, 1, 33}, {9, 0, 4, 5, 6, 20}, {2, 3, 4}},
    {"RepeatedExponentIsSkipped", 20, {4, 9}, {6, 6, 8}, {0, 2}},
    {"ManyLostExponentsShuffled", 300, Every(3, 4, 70), {}, {}},
    {"LastInputsAndHighExponents",
     kRecoveryMaxInputSlices,
     Every(32760, 1, 8),
     Range(65527, 8),
     {}},
};

// The recovery slices of the exponents, from the inputs, with the kernels.
std::vector<Bytes> Encode(const std::vector<Bytes>& inputs, const std::vector<uint32_t>& exponents,
                          size_t length) {
    std::vector<Bytes> recovery(exponents.size(), Bytes(length));
    std::vector<void*> targets;
    for (Bytes& slice : recovery) targets.push_back(slice.data());
    Gf16Multiplier multiplier;
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::vector<uint16_t> factors;
        for (uint32_t e : exponents) factors.push_back(RecoveryCoefficient((int)i, e));
        EXPECT_EQ(1, multiplier.Prepare(factors.data(), (int)factors.size()));
        EXPECT_EQ(1, multiplier.MultiplyAdd(inputs[i].data(), targets.data(), length));
    }
    return recovery;
}

class RecoveryMatrixSystem : public testing::TestWithParam<System> {};

// Encode random inputs, drop the lost ones, take the syndromes of the chosen
// recovery slices (the recovery slice minus every present input's share),
// apply the matrix, and get the lost inputs back.
TEST_P(RecoveryMatrixSystem, MendsTheLostSlices) {
    const System& system = GetParam();
    std::vector<uint32_t> exponents = system.exponents;
    std::mt19937 random(system.inputs);
    if (exponents.empty()) {
        exponents = Range(0, (uint32_t)system.lost.size() + 10);
        std::shuffle(exponents.begin(), exponents.end(), random);
    }
    const size_t kLength = 130;
    std::vector<Bytes> inputs(system.inputs, Bytes(kLength));
    std::vector<bool> isLost(system.inputs);
    for (int j : system.lost) {
        isLost[j] = true;
        for (unsigned char& byte : inputs[j]) byte = (unsigned char)random();
    }
    // Only the inputs near the lost ones carry data; the rest are zero and add
    // nothing, which keeps the largest case quick.
    for (int i = 0; i < system.inputs && i < 400; ++i) {
        for (unsigned char& byte : inputs[i]) byte = (unsigned char)random();
    }
    std::vector<Bytes> recovery = Encode(inputs, exponents, kLength);

    RecoveryMatrix matrix;
    ASSERT_EQ(1, matrix.Solve(system.lost.data(), (int)system.lost.size(), exponents.data(),
                              (int)exponents.size()))
        << "failure " << matrix.Failure();
    const int k = (int)system.lost.size();
    std::vector<int> chosen;
    for (int r = 0; r < k; ++r) {
        EXPECT_EQ(exponents[matrix.ChosenPosition(r)], matrix.ChosenExponent(r));
        chosen.push_back(matrix.ChosenPosition(r));
    }
    if (!system.chosen.empty()) {
        std::sort(chosen.begin(), chosen.end());
        EXPECT_EQ(system.chosen, chosen);
    }

    Gf16Multiplier multiplier;
    std::vector<Bytes> mended(k, Bytes(kLength));
    std::vector<void*> mendedTargets;
    for (Bytes& slice : mended) mendedTargets.push_back(slice.data());
    for (int r = 0; r < k; ++r) {
        Bytes syndrome = recovery[matrix.ChosenPosition(r)];
        void* target[] = {syndrome.data()};
        for (int i = 0; i < system.inputs && i < 400; ++i) {
            if (isLost[i]) continue;
            uint16_t factor = RecoveryCoefficient(i, matrix.ChosenExponent(r));
            ASSERT_EQ(1, multiplier.Prepare(&factor, 1));
            ASSERT_EQ(1, multiplier.MultiplyAdd(inputs[i].data(), target, kLength));
        }
        ASSERT_EQ(1, multiplier.Prepare(matrix.SyndromeFactors(r), k));
        ASSERT_EQ(1, multiplier.MultiplyAdd(syndrome.data(), mendedTargets.data(), kLength));
    }
    for (int j = 0; j < k; ++j) EXPECT_EQ(inputs[system.lost[j]], mended[j]) << "lost " << j;
}

INSTANTIATE_TEST_SUITE_P(RecoveryMatrix, RecoveryMatrixSystem, testing::ValuesIn(kSystems),
                         [](const testing::TestParamInfo<System>& info) {
                             return std::string(info.param.name);
                         });

struct LargeSystem {
    const char* name;
    std::vector<uint32_t> exponents;
};

std::vector<uint32_t> EvenExponents(uint32_t count) {
    std::vector<uint32_t> exponents;
    for (uint32_t e = 0; e < count; ++e) exponents.push_back(2 * e);
    return exponents;
}

// Consecutive exponents take the closed form, even ones the elimination.
const LargeSystem kLargeSystems[] = {{"Consecutive", Range(1000, 300)},
                                     {"EvenExponents", EvenExponents(300)}};

class RecoveryMatrixLarge : public testing::TestWithParam<LargeSystem> {};

// A larger system, checked as a matrix: the inverse times the system's own
// matrix (rows of the chosen exponents) is the identity.
TEST_P(RecoveryMatrixLarge, InverseTimesTheSystemIsTheIdentity) {
    std::vector<int> lost = Every(1, 3, 300);
    RecoveryMatrix matrix;
    ASSERT_EQ(1, matrix.Solve(lost.data(), 300, GetParam().exponents.data(), 300));
    std::mt19937 random(5);
    for (int sample = 0; sample < 2000; ++sample) {
        int j = random() % 300, l = random() % 300;
        uint16_t sum = 0;
        for (int r = 0; r < 300; ++r) {
            sum ^= Gf16Multiply(matrix.Factor(j, r),
                                RecoveryCoefficient(lost[l], matrix.ChosenExponent(r)));
        }
        ASSERT_EQ(j == l ? 1 : 0, sum) << j << " " << l;
    }
}

INSTANTIATE_TEST_SUITE_P(RecoveryMatrix, RecoveryMatrixLarge, testing::ValuesIn(kLargeSystems),
                         [](const testing::TestParamInfo<LargeSystem>& info) {
                             return std::string(info.param.name);
                         });

// The rank of the rows of the exponents, by plain elimination with scalar
// products: the independent judge of whether a system can be solved.
int Rank(const std::vector<int>& lost, const std::vector<uint32_t>& exponents) {
    const int k = (int)lost.size(), m = (int)exponents.size();
    std::vector<std::vector<uint16_t>> a(m, std::vector<uint16_t>(k));
    for (int r = 0; r < m; ++r) {
        for (int j = 0; j < k; ++j) a[r][j] = RecoveryCoefficient(lost[j], exponents[r]);
    }
    int rank = 0;
    for (int c = 0; c < k && rank < m; ++c) {
        int p = rank;
        while (p < m && a[p][c] == 0) ++p;
        if (p == m) continue;
        std::swap(a[p], a[rank]);
        uint16_t inverse = Gf16Inverse(a[rank][c]);
        for (int r = 0; r < m; ++r) {
            if (r == rank || a[r][c] == 0) continue;
            uint16_t f = Gf16Multiply(a[r][c], inverse);
            for (int j = 0; j < k; ++j) a[r][j] ^= Gf16Multiply(f, a[rank][j]);
        }
        ++rank;
    }
    return rank;
}

// Systems made to be nearly singular: lost inputs among i and i + 128 (whose
// constants agree at multiples of 257), exponents among the multiples of 257
// and of 255 and a few others, up to 40 lost (so the inversion's panels and
// row swaps are crossed). Each is solved, with the inverse checked, exactly
// when the independent rank says it can be.
TEST(RecoveryMatrix, SolvesExactlyTheSolvableSystems) {
    std::mt19937 random(25);
    int solved = 0, singular = 0;
    for (int system = 0; system < 150; ++system) {
        int k = 1 + random() % 40;
        std::vector<int> lost;
        while ((int)lost.size() < k) {
            int input = random() % 200 + (random() % 2) * 128;
            if (std::find(lost.begin(), lost.end(), input) == lost.end()) lost.push_back(input);
        }
        std::vector<uint32_t> exponents;
        for (int r = k + random() % 4; r > 0; --r) {
            int kind = random() % 3;
            exponents.push_back(kind == 0   ? 257 * (random() % 255)
                                : kind == 1 ? 255 * (random() % 257)
                                            : random() % 65535);
        }
        RecoveryMatrix matrix;
        int result = matrix.Solve(lost.data(), k, exponents.data(), (int)exponents.size());
        ASSERT_EQ(Rank(lost, exponents) == k ? 1 : 0, result) << "system " << system;
        if (!result) {
            EXPECT_EQ(kRecoveryMatrixSingular, matrix.Failure());
            ++singular;
            continue;
        }
        ++solved;
        for (int j = 0; j < k; ++j) {
            for (int l = 0; l < k; ++l) {
                uint16_t sum = 0;
                for (int r = 0; r < k; ++r) {
                    sum ^= Gf16Multiply(matrix.Factor(j, r),
                                        RecoveryCoefficient(lost[l], matrix.ChosenExponent(r)));
                }
                ASSERT_EQ(j == l ? 1 : 0, sum) << "system " << system;
            }
        }
    }
    // Both kinds occur, or the table says nothing.
    EXPECT_GT(solved, 50);
    EXPECT_GT(singular, 5);
}

// A damaged set may repeat a recovery slice any number of times: each
// repeat is a dependent row, skipped at once rather than reduced again.
TEST(RecoveryMatrix, RepeatsOfAnExponentCostNothing) {
    std::vector<int> lost = Every(0, 1, 300);
    std::vector<uint32_t> exponents = EvenExponents(299);
    exponents.insert(exponents.end(), 60000, 0);
    exponents.push_back(598);
    RecoveryMatrix matrix;
    ASSERT_EQ(1, matrix.Solve(lost.data(), 300, exponents.data(), (int)exponents.size()));
    std::vector<uint32_t> chosen;
    for (int r = 0; r < 300; ++r) chosen.push_back(matrix.ChosenExponent(r));
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(EvenExponents(300), chosen);
}

struct Refusal {
    const char* name;
    std::vector<int> lost;
    std::vector<uint32_t> exponents;
    size_t memoryBound;
    int failure;
};

const size_t kDefaultBound = kRecoveryMatrixMemoryBound;

const Refusal kRefusals[] = {
    {"SingularWithNoOtherSlice", {0, 128}, {0, 257}, kDefaultBound, kRecoveryMatrixSingular},
    {"SingularWithRepeats", {5, 6, 7}, {2, 2, 9, 9}, kDefaultBound, kRecoveryMatrixSingular},
    {"TooFewSlices", {1, 2}, {0}, kDefaultBound, kRecoveryMatrixTooFewSlices},
    {"TooManyLost", Every(0, 1, kRecoveryMaxLostSlices + 1), Range(0, kRecoveryMaxLostSlices + 1),
     kDefaultBound, kRecoveryMatrixTooManyLost},
    {"AboveTheMemoryBound", Every(0, 1, 100), Range(0, 100), RecoveryMatrix::WorkingBytes(100) - 1,
     kRecoveryMatrixTooLarge},
    {"NegativeInput", {-1}, {0}, kDefaultBound, kRecoveryMatrixInvalid},
    {"InputPastTheLast", {kRecoveryMaxInputSlices}, {0}, kDefaultBound, kRecoveryMatrixInvalid},
    {"InputTwice", {3, 4, 3}, {0, 1, 2}, kDefaultBound, kRecoveryMatrixInvalid},
    {"ExponentPastTheLast", {3}, {kRecoveryMaxExponent + 1}, kDefaultBound, kRecoveryMatrixInvalid},
};

class RecoveryMatrixRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(RecoveryMatrixRefusal, GivesZeroAndTheReason) {
    const Refusal& refusal = GetParam();
    RecoveryMatrix matrix;
    // A solve that fails after one that held a matrix gives its own reason.
    int one = 1;
    uint32_t zero = 0;
    ASSERT_EQ(1, matrix.Solve(&one, 1, &zero, 1));
    EXPECT_EQ(0,
              matrix.Solve(refusal.lost.data(), (int)refusal.lost.size(), refusal.exponents.data(),
                           (int)refusal.exponents.size(), refusal.memoryBound));
    EXPECT_EQ(refusal.failure, matrix.Failure());
}

INSTANTIATE_TEST_SUITE_P(RecoveryMatrix, RecoveryMatrixRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& info) {
                             return std::string(info.param.name);
                         });

TEST(RecoveryMatrix, TheMemoryBoundItselfIsEnough) {
    std::vector<int> lost = Every(0, 1, 100);
    std::vector<uint32_t> exponents = Range(0, 100);
    RecoveryMatrix matrix;
    EXPECT_EQ(1, matrix.Solve(lost.data(), 100, exponents.data(), 100,
                              RecoveryMatrix::WorkingBytes(100)));
    EXPECT_LE(RecoveryMatrix::WorkingBytes(kRecoveryMaxLostSlices), kRecoveryMatrixMemoryBound);
}

TEST(RecoveryMatrix, NothingLostIsAnEmptyMatrix) {
    RecoveryMatrix matrix;
    EXPECT_EQ(1, matrix.Solve(0, 0, 0, 0));
    EXPECT_EQ(kRecoveryMatrixSolved, matrix.Failure());
}

}  // namespace
