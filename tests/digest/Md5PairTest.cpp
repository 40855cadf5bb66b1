#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "digest/Md5Pair.h"
#include "tests/digest/TestMessage.h"

namespace {

// Two contexts brought to their starting point by plain updates with their
// own bytes: the first with firstPrefix bytes of seed 7, the second with
// secondPrefix bytes of seed 9. Equal prefixes modulo 64 give the paired
// path, others the fallback.
struct PairStart {
    const char* name;
    unsigned firstPrefix;
    unsigned secondPrefix;
};

const PairStart kPairStarts[] = {
    {"BothFresh", 0, 0},
    // The split engine's case: the whole-file digest some MiB on, the piece
    // digest just initialised.
    {"WholeFileAheadByBlocks", 3 * 4096, 0},
    // Same count of waiting bytes, but different bytes waiting in each buffer.
    {"SameIndexDifferentWaitingBytes", 10, 74},
    {"MisalignedByOne", 1, 0},
    {"Misaligned", 37, 100},
};

void Start(MD5_CTX* context, unsigned prefix, uint32_t seed) {
    memset(context, 0, sizeof *context);
    MD5Init(context);
    std::vector<unsigned char> bytes = TestMessage(prefix, seed);
    if (prefix > 0) MD5Update(context, bytes.data(), prefix);
}

class Md5PairStart : public testing::TestWithParam<PairStart> {};

// Random call lengths, most below 200 (crossing block borders in every way,
// zero included), one in four up to 9000 (many whole blocks). After every call
// the paired contexts must equal the plainly updated ones byte for byte.
TEST_P(Md5PairStart, EqualsTwoPlainUpdates) {
    MD5_CTX pairFirst, pairSecond, plainFirst, plainSecond;
    Start(&pairFirst, GetParam().firstPrefix, 7);
    Start(&plainFirst, GetParam().firstPrefix, 7);
    Start(&pairSecond, GetParam().secondPrefix, 9);
    Start(&plainSecond, GetParam().secondPrefix, 9);

    std::vector<unsigned char> input = TestMessage(9000, 3);
    uint32_t random = 12345;
    for (int call = 0; call < 300; call++) {
        random = random * 1103515245u + 12345u;
        unsigned r = random >> 8;
        unsigned length = (r & 3) == 0 ? (r >> 2) % 9001 : (r >> 2) % 200;
        const unsigned char* data = input.data() + (9000 - length);
        MD5UpdatePair(&pairFirst, &pairSecond, data, length);
        MD5Update(&plainFirst, data, length);
        MD5Update(&plainSecond, data, length);
        ASSERT_TRUE(memcmp(&pairFirst, &plainFirst, sizeof(MD5_CTX)) == 0 &&
                    memcmp(&pairSecond, &plainSecond, sizeof(MD5_CTX)) == 0)
            << "after call " << call << " of length " << length;
    }
}

INSTANTIATE_TEST_SUITE_P(Pair, Md5PairStart, testing::ValuesIn(kPairStarts),
                         [](const testing::TestParamInfo<PairStart>& info) {
                             return std::string(info.param.name);
                         });

// The paired path keeps the 64-bit bit count as the plain one does across the
// overflow of the low word (preset counts stand for 2^29 bytes and more).
TEST(Md5Pair, CarriesBitCountLikePlainUpdate) {
    MD5_CTX pair[2] = {}, plain[2] = {};
    for (MD5_CTX* context : {&pair[0], &pair[1], &plain[0], &plain[1]}) {
        MD5Init(context);
        context->count[0] = 0xFFFFFE00;
    }
    pair[1].count[1] = plain[1].count[1] = 0xFFFFFFFF;
    std::vector<unsigned char> block = TestMessage(4096);
    MD5UpdatePair(&pair[0], &pair[1], block.data(), 4096);
    MD5Update(&plain[0], block.data(), 4096);
    MD5Update(&plain[1], block.data(), 4096);
    EXPECT_EQ(0, memcmp(pair, plain, sizeof pair));
}

// Both arguments naming one context: the message takes the bytes twice.
TEST(Md5Pair, SameContextTakesBytesTwice) {
    std::vector<unsigned char> message = TestMessage(4096);
    MD5_CTX context;
    MD5Init(&context);
    MD5UpdatePair(&context, &context, message.data(), 2048);
    MD5UpdatePair(&context, &context, message.data() + 2048, 2048);
    unsigned char digest[16];
    MD5Final(digest, &context);
    // md5sum of TestMessage(2048) twice, then of its bytes 2048 to 4095 twice.
    EXPECT_EQ("0f4d6900c706e125641a243ca5eb2421", HexOf(digest));
}

}  // namespace
