#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <tuple>
#include <vector>

#include "digest/Md5.h"
#include "tests/digest/TestMessage.h"

namespace {

// Feeds message to a fresh context in calls whose lengths repeat cuts
// (kRest takes whatever is left), and returns the digest's text.
const unsigned kRest = 0xFFFFFFFF;

std::string DigestInCalls(const std::vector<unsigned char>& message,
                          const std::vector<unsigned>& cuts) {
    MD5_CTX context;
    MD5Init(&context);
    // An empty vector's data() may be null, which memcpy must not be given
    // even for 0 bytes.
    static const unsigned char kNothing = 0;
    const unsigned char* data = message.empty() ? &kNothing : message.data();
    size_t done = 0;
    for (size_t call = 0; done < message.size() || call < cuts.size(); call++) {
        size_t left = message.size() - done;
        size_t length = cuts[call % cuts.size()];
        if (length > left) length = left;
        MD5Update(&context, data + done, (unsigned int)length);
        done += length;
    }
    unsigned char digest[16];
    MD5Final(digest, &context);
    return HexOf(digest);
}

std::string DigestOf(const std::string& text) {
    return DigestInCalls(std::vector<unsigned char>(text.begin(), text.end()), {kRest});
}

// RFC 1321, appendix A.5.
struct Vector {
    const char* name;
    const char* message;
    const char* digest;
};

const Vector kRfcSuite[] = {
    {"Empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
    {"A", "a", "0cc175b9c0f1b6a831c399e269772661"},
    {"Abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"MessageDigest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"Alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"AlphaNumeric", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"Digits80", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

class Md5RfcSuite : public testing::TestWithParam<Vector> {};

TEST_P(Md5RfcSuite, MatchesPublishedDigest) {
    EXPECT_EQ(GetParam().digest, DigestOf(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(Rfc1321, Md5RfcSuite, testing::ValuesIn(kRfcSuite),
                         [](const testing::TestParamInfo<Vector>& info) {
                             return std::string(info.param.name);
                         });

// md5sum of the first length bytes of TestMessage(). Lengths 55, 56, 57, 63
// and 64 modulo 64 take padLen 1, 64, 63, 57 and 56.
struct Sized {
    unsigned length;
    const char* digest;
};

const Sized kSizedMessages[] = {
    {0, "d41d8cd98f00b204e9800998ecf8427e"},     {1, "524a50782178998021a88b8cd4c8dcd8"},
    {55, "94598d497904dc933415ff44798a10f0"},    {56, "7406cec6332f802256a39b55cdca4f9d"},
    {57, "756d8a1e75175604f4b57a54ae9ff1d0"},    {63, "e06e14bdee7ec4999971180f1358dc95"},
    {64, "c53d240872cf3cb26ce753c80fb6caa2"},    {65, "e7a4ff1325105238dee4ab53a4db82f9"},
    {119, "1df1aa3e1757c9a44df79f1465ece7be"},   {120, "62ba18ce8f0bda74d5b2959be2b832da"},
    {121, "d11bc3ea985c0b11b553e9782b88d830"},   {127, "fc378d2a6205d55178017687b97c54ee"},
    {128, "462d3e9b14a24137895647dda6665a1b"},   {4095, "6ce3a91a2d0366b2c08b36f7c197ab4c"},
    {4096, "6b777b863bea16ac22578df9024536ed"},  {4097, "b3b0b5d3876bef944541e4e9b4cc2f9f"},
    {65591, "daf695f596b54b600b1552862746b9f0"},
};

// Ways to cut a message into MD5Update calls, each list of lengths repeated
// until the message is used up.
struct Cutting {
    const char* name;
    std::vector<unsigned> cuts;
};

const Cutting kCuttings[] = {
    {"OneCall", {kRest}},
    {"Bytes", {1}},
    {"Blocks4096", {4096}},
    {"Calls63", {63}},
    {"Calls64", {64}},
    {"Calls65", {65}},
    // Calls of length 0, calls ending just before, on and just after a block
    // border, and calls spanning more than one block.
    {"Mixed", {0, 1, 62, 0, 64, 65, 130, 3, 127, 7}},
};

class Md5Cutting : public testing::TestWithParam<std::tuple<Sized, Cutting>> {};

TEST_P(Md5Cutting, DigestDoesNotDependOnCalls) {
    const Sized& sized = std::get<0>(GetParam());
    EXPECT_EQ(sized.digest, DigestInCalls(TestMessage(sized.length), std::get<1>(GetParam()).cuts));
}

INSTANTIATE_TEST_SUITE_P(Messages, Md5Cutting,
                         testing::Combine(testing::ValuesIn(kSizedMessages),
                                          testing::ValuesIn(kCuttings)),
                         [](const testing::TestParamInfo<std::tuple<Sized, Cutting>>& info) {
                             return "Length" + std::to_string(std::get<0>(info.param).length) +
                                    "_" + std::get<1>(info.param).name;
                         });

// The 64-bit bit count. A context that has taken 2^29 bytes or more is
// reached here by presetting count[] on a fresh context; buffer and state do
// not matter for the count.
struct Counting {
    const char* name;
    uint32_t before[2];
    unsigned length;
    uint32_t after[2];
};

const Counting kCountings[] = {
    {"NoCarry", {0x00000100, 3}, 64, {0x00000300, 3}},
    {"LowWordWrapsToZero", {0xFFFFFE00, 0}, 64, {0x00000000, 1}},
    {"LowWordWrapsPastZero", {0xFFFFFE00, 0}, 128, {0x00000200, 1}},
    {"CarryIntoSetHighWord", {0xFFFFFFF8, 7}, 1, {0x00000000, 8}},
    {"HighWordWrapsModulo2To64", {0xFFFFFFF8, 0xFFFFFFFF}, 2, {0x00000008, 0}},
    {"LengthZeroChangesNothing", {0xFFFFFFF8, 5}, 0, {0xFFFFFFF8, 5}},
};

class Md5Counting : public testing::TestWithParam<Counting> {};

TEST_P(Md5Counting, KeepsBitCount) {
    const Counting& row = GetParam();
    MD5_CTX context = {};
    MD5Init(&context);
    context.count[0] = row.before[0];
    context.count[1] = row.before[1];
    std::vector<unsigned char> input = TestMessage(row.length + 1);
    MD5Update(&context, input.data(), row.length);
    EXPECT_EQ((std::vector<uint32_t>{row.after[0], row.after[1]}),
              (std::vector<uint32_t>{context.count[0], context.count[1]}));
}

INSTANTIATE_TEST_SUITE_P(Count, Md5Counting, testing::ValuesIn(kCountings),
                         [](const testing::TestParamInfo<Counting>& info) {
                             return std::string(info.param.name);
                         });

TEST(Md5, FinalWipesContext) {
    MD5_CTX context;
    MD5Init(&context);
    std::vector<unsigned char> message = TestMessage(100);
    MD5Update(&context, message.data(), 100);
    unsigned char digest[16];
    MD5Final(digest, &context);
    MD5_CTX zero;
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(0, memcmp(&zero, &context, sizeof context));
}

TEST(Md5, InitRestartsWipedContext) {
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, (const unsigned char*)"xyz", 3);
    unsigned char digest[16];
    MD5Final(digest, &context);
    MD5Init(&context);
    MD5Update(&context, (const unsigned char*)"abc", 3);
    MD5Final(digest, &context);
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", HexOf(digest));
}

// 513 MiB in 4096-byte calls, as the split engine feeds a source of that size:
// the low word of the bit count overflows at 2^29 bytes. Some seconds long,
// so it is run on demand with --gtest_also_run_disabled_tests.
TEST(Md5, DISABLED_MessageBeyond512MiB) {
    std::vector<unsigned char> mebibyte = TestMessage(1 << 20);
    MD5_CTX context;
    MD5Init(&context);
    for (int round = 0; round < 513; round++) {
        for (size_t at = 0; at < mebibyte.size(); at += 4096) {
            MD5Update(&context, mebibyte.data() + at, 4096);
        }
    }
    EXPECT_EQ(0x00800000u, context.count[0]);
    EXPECT_EQ(1u, context.count[1]);
    unsigned char digest[16];
    MD5Final(digest, &context);
    EXPECT_EQ("9c46f0ba180b8bdcaa494d2d05ad7b42", HexOf(digest));
}

}  // namespace
