#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "digest/Crc32.h"
#include "digest/Crc32Kernels.h"
#include "tests/digest/TestMessage.h"

namespace {

// The CRC one bit at a time, straight from the definition.
uint32_t BitwiseCrc32(const unsigned char* data, size_t length) {
    uint32_t c = 0xFFFFFFFF;
    for (size_t i = 0; i < length; i++) {
        c ^= data[i];
        for (int bit = 0; bit < 8; bit++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320 : c >> 1;
    }
    return ~c;
}

std::vector<Crc32Kernel> Kernels() {
    const Crc32Kernel* kernels;
    int count = Crc32Kernels(&kernels);
    return std::vector<Crc32Kernel>(kernels, kernels + count);
}

struct KnownCrc {
    const char* name;
    std::vector<unsigned char> message;
    uint32_t crc;
};

std::vector<unsigned char> Bytes(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Values as zlib's crc32 gives them.
const KnownCrc kKnown[] = {
    {"Empty", {}, 0},
    {"OneLetter", Bytes("a"), 0xe8b7be43},
    {"ThreeLetters", Bytes("abc"), 0x352441c2},
    {"CheckValue", Bytes("123456789"), 0xcbf43926},
    {"Sentence", Bytes("The quick brown fox jumps over the lazy dog"), 0x414fa339},
    {"ThirtyTwoZeros", std::vector<unsigned char>(32, 0), 0x190a55ad},
    {"ThirtyTwoOnes", std::vector<unsigned char>(32, 0xFF), 0xff6cab0b},
    {"ThousandBytes", TestMessage(1000, 5), 0xf6ef280a},
    {"HundredThousandBytes", TestMessage(100000), 0x3def360f},
    {"MebibyteOfZeros", std::vector<unsigned char>(1 << 20, 0), 0xa738ea1c},
};

class Crc32Known : public testing::TestWithParam<KnownCrc> {};

TEST_P(Crc32Known, EveryKernelGivesTheKnownValue) {
    const KnownCrc& known = GetParam();
    EXPECT_EQ(known.crc, Crc32Update(0, known.message.data(), known.message.size()));
    for (const Crc32Kernel& kernel : Kernels()) {
        EXPECT_EQ(known.crc, kernel.update(0, known.message.data(), known.message.size()))
            << kernel.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Vectors, Crc32Known, testing::ValuesIn(kKnown),
                         [](const testing::TestParamInfo<KnownCrc>& info) {
                             return std::string(info.param.name);
                         });

// Every length up to 300 at every start within 8 bytes, so that each kernel's
// short path, its tail and the border of its wide path all meet the
// definition.
TEST(Crc32, EveryShortLengthMatchesBitwiseReference) {
    std::vector<unsigned char> message = TestMessage(308, 11);
    for (const Crc32Kernel& kernel : Kernels()) {
        for (size_t offset = 0; offset < 8; offset++) {
            for (size_t length = 0; length <= 300; length++) {
                const unsigned char* data = message.data() + offset;
                ASSERT_EQ(BitwiseCrc32(data, length), kernel.update(0, data, length))
                    << kernel.name << ", offset " << offset << ", length " << length;
            }
        }
    }
}

// A message fed in parts of random lengths, at random starts, gets the CRC of
// the whole: each kernel continues from any value, as the portable one does.
TEST(Crc32, KernelsAgreeWithPortableOnRandomParts) {
    std::vector<unsigned char> message = TestMessage(70000, 13);
    uint32_t random = 2024;
    for (const Crc32Kernel& kernel : Kernels()) {
        for (int trial = 0; trial < 40; trial++) {
            random = random * 1103515245u + 12345u;
            size_t start = (random >> 8) % 64;
            random = random * 1103515245u + 12345u;
            size_t length = (random >> 8) % (message.size() - start);
            const unsigned char* data = message.data() + start;
            uint32_t whole = Crc32UpdatePortable(0, data, length);
            uint32_t crc = 0;
            for (size_t done = 0; done < length;) {
                random = random * 1103515245u + 12345u;
                size_t part = (random >> 8) % 5000;
                if (part > length - done) part = length - done;
                crc = kernel.update(crc, data + done, part);
                done += part;
            }
            ASSERT_EQ(whole, crc) << kernel.name << ", start " << start << ", length " << length;
        }
    }
}

// The zlib convention: no bytes leave the value as it was, and a null
// pointer is allowed with them.
TEST(Crc32, EmptyUpdateKeepsTheValue) {
    EXPECT_EQ(0u, Crc32Update(0, nullptr, 0));
    EXPECT_EQ(0x12345678u, Crc32Update(0x12345678, nullptr, 0));
}

}  // namespace
