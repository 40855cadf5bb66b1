#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "digest/Md5Lanes.h"
#include "digest/Md5LanesKernels.h"
#include "tests/digest/TestMessage.h"

namespace {

// How each lane's context is brought to its starting point: lane i takes a
// plain update with prefixes[i % n] bytes of its own; a bit count of
// 0xFFFFFE00 first, where asked, stands for 2^29 bytes before that, so that
// the lanes' updates carry into the count's high word.
struct LanesStart {
    const char* name;
    std::vector<unsigned> prefixes;
    bool nearCountWrap;
};

const LanesStart kStarts[] = {
    {"AllFresh", {0}, false},
    {"AllAfterWholeBlocks", {128}, false},
    {"AllSameBytesWaiting", {10}, false},
    // Lanes with and without waiting bytes: some run a block short.
    {"Mixed", {0, 1, 63, 64, 100, 128, 37}, false},
    {"NearBitCountWrap", {0, 5, 64}, true},
};

// Call lengths that end inside a block, on its border and a block past it,
// none at all, and many whole blocks.
const unsigned kLengths[] = {1, 63, 64, 65, 0, 200, 4096, 127, 1000, 4097};

struct Lanes {
    std::vector<MD5_CTX> contexts;
    std::vector<MD5_CTX*> pointers;
};

Lanes Start(const LanesStart& start, int count) {
    Lanes lanes;
    lanes.contexts.resize(count);
    for (int i = 0; i < count; i++) {
        MD5_CTX* context = &lanes.contexts[i];
        memset(context, 0, sizeof *context);
        MD5Init(context);
        if (start.nearCountWrap) context->count[0] = 0xFFFFFE00;
        unsigned prefix = start.prefixes[i % start.prefixes.size()];
        std::vector<unsigned char> bytes = TestMessage(prefix, 100 + i);
        if (prefix > 0) MD5Update(context, bytes.data(), prefix);
        lanes.pointers.push_back(context);
    }
    return lanes;
}

std::vector<Md5LanesKernel> Kernels() {
    const Md5LanesKernel* kernels;
    int count = Md5LanesKernels(&kernels);
    return std::vector<Md5LanesKernel>(kernels, kernels + count);
}

class Md5LanesFrom : public testing::TestWithParam<LanesStart> {};

// Every kernel up to each width the processor has, and the public call, for
// 1 to 33 contexts (full groups, a group and a bit, and one short of two),
// each with its own bytes: after every call the contexts equal, byte for
// byte, those that MD5Update took the same bytes to.
TEST_P(Md5LanesFrom, EqualsMD5UpdatePerContext) {
    std::vector<unsigned char> message = TestMessage(4097 + 33 * 31, 5);
    const int kernels = (int)Kernels().size();
    for (int with = 1; with <= kernels + 1; with++) {
        for (int count = 1; count <= 33; count++) {
            Lanes lanes = Start(GetParam(), count), plain = Start(GetParam(), count);
            std::vector<const unsigned char*> inputs;
            for (int i = 0; i < count; i++) inputs.push_back(message.data() + 31 * i);
            for (unsigned length : kLengths) {
                if (with > kernels) {
                    Md5UpdateLanes(lanes.pointers.data(), inputs.data(), count, length);
                } else {
                    Md5UpdateLanesWith(with, lanes.pointers.data(), inputs.data(), count, length);
                }
                for (int i = 0; i < count; i++) MD5Update(&plain.contexts[i], inputs[i], length);
                ASSERT_EQ(0, memcmp(lanes.contexts.data(), plain.contexts.data(),
                                    count * sizeof(MD5_CTX)))
                    << (with > kernels ? "Md5UpdateLanes" : Kernels()[with - 1].name) << ", "
                    << count << " contexts, a call of " << length << " bytes";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lanes, Md5LanesFrom, testing::ValuesIn(kStarts),
                         [](const testing::TestParamInfo<LanesStart>& info) {
                             return std::string(info.param.name);
                         });

// Each kernel alone, on random blocks, equals MD5Transform block by block in
// every lane, the lanes starting from different chaining values.
TEST(Md5Lanes, EveryKernelEqualsMD5Transform) {
    const size_t kBlocks = 37;
    const int kWidest = 16;
    std::vector<unsigned char> message = TestMessage(kWidest * 64 * kBlocks, 21);
    for (const Md5LanesKernel& kernel : Kernels()) {
        ASSERT_LE(kernel.width, kWidest) << kernel.name;
        uint32_t states[kWidest][4], plain[kWidest][4];
        uint32_t* pointers[kWidest];
        const unsigned char* inputs[kWidest];
        for (int i = 0; i < kernel.width; i++) {
            for (int w = 0; w < 4; w++) states[i][w] = plain[i][w] = 0x01234567u * (i + 1) + w;
            pointers[i] = states[i];
            inputs[i] = message.data() + 64 * kBlocks * i;
            for (size_t block = 0; block < kBlocks; block++) {
                MD5Transform(plain[i], inputs[i] + 64 * block);
            }
        }
        kernel.transform(pointers, inputs, kBlocks);
        EXPECT_EQ(0, memcmp(states, plain, kernel.width * sizeof states[0])) << kernel.name;
    }
}

// The lanes' digests of known messages: the same bytes in every lane, and
// md5sum's digest of them.
TEST(Md5Lanes, DigestsOfKnownMessage) {
    std::vector<unsigned char> message = TestMessage(1000);
    MD5_CTX contexts[9];
    MD5_CTX* pointers[9];
    const unsigned char* inputs[9];
    for (int i = 0; i < 9; i++) {
        MD5Init(&contexts[i]);
        pointers[i] = &contexts[i];
        inputs[i] = message.data();
    }
    Md5UpdateLanes(pointers, inputs, 9, 1000);
    unsigned char digest[16];
    for (int i = 0; i < 9; i++) {
        MD5Final(digest, &contexts[i]);
        EXPECT_EQ("e7a63024392429bfa8443cf49c40ec9d", HexOf(digest)) << "lane " << i;
    }
}

}  // namespace
