#include "digest/Md5Pair.h"

#include <string.h>

#include "digest/Md5Steps.h"

using namespace Md5Steps;

// One step for both chains: the names a, b, c, d stand for a1 ... d1 of the
// first chain (message words x1) and a2 ... d2 of the second (x2).
#define STEP2(step, a, b, c, d, k, s, t)       \
    step(a##1, b##1, c##1, d##1, x1[k], s, t); \
    step(a##2, b##2, c##2, d##2, x2[k], s, t)

namespace {

// The same steps, message words, rotations and constants as MD5Transform,
// over the message words x1 of the first chain and x2 of the second. Always
// inlined, so that where both chains take the same block (x1 == x2) each
// word is loaded once, and a run of blocks keeps its chaining values in
// locals.
__attribute__((always_inline)) inline void TransformPairWords(uint32_t first[4], const uint32_t* x1,
                                                              uint32_t second[4],
                                                              const uint32_t* x2) {
    uint32_t a1 = first[0], b1 = first[1], c1 = first[2], d1 = first[3];
    uint32_t a2 = second[0], b2 = second[1], c2 = second[2], d2 = second[3];

    // Round 1
    STEP2(FF, a, b, c, d, 0, 7, 0xd76aa478);
    STEP2(FF, d, a, b, c, 1, 12, 0xe8c7b756);
    STEP2(FF, c, d, a, b, 2, 17, 0x242070db);
    STEP2(FF, b, c, d, a, 3, 22, 0xc1bdceee);
    STEP2(FF, a, b, c, d, 4, 7, 0xf57c0faf);
    STEP2(FF, d, a, b, c, 5, 12, 0x4787c62a);
    STEP2(FF, c, d, a, b, 6, 17, 0xa8304613);
    STEP2(FF, b, c, d, a, 7, 22, 0xfd469501);
    STEP2(FF, a, b, c, d, 8, 7, 0x698098d8);
    STEP2(FF, d, a, b, c, 9, 12, 0x8b44f7af);
    STEP2(FF, c, d, a, b, 10, 17, 0xffff5bb1);
    STEP2(FF, b, c, d, a, 11, 22, 0x895cd7be);
    STEP2(FF, a, b, c, d, 12, 7, 0x6b901122);
    STEP2(FF, d, a, b, c, 13, 12, 0xfd987193);
    STEP2(FF, c, d, a, b, 14, 17, 0xa679438e);
    STEP2(FF, b, c, d, a, 15, 22, 0x49b40821);

    // Round 2
    STEP2(GG, a, b, c, d, 1, 5, 0xf61e2562);
    STEP2(GG, d, a, b, c, 6, 9, 0xc040b340);
    STEP2(GG, c, d, a, b, 11, 14, 0x265e5a51);
    STEP2(GG, b, c, d, a, 0, 20, 0xe9b6c7aa);
    STEP2(GG, a, b, c, d, 5, 5, 0xd62f105d);
    STEP2(GG, d, a, b, c, 10, 9, 0x02441453);
    STEP2(GG, c, d, a, b, 15, 14, 0xd8a1e681);
    STEP2(GG, b, c, d, a, 4, 20, 0xe7d3fbc8);
    STEP2(GG, a, b, c, d, 9, 5, 0x21e1cde6);
    STEP2(GG, d, a, b, c, 14, 9, 0xc33707d6);
    STEP2(GG, c, d, a, b, 3, 14, 0xf4d50d87);
    STEP2(GG, b, c, d, a, 8, 20, 0x455a14ed);
    STEP2(GG, a, b, c, d, 13, 5, 0xa9e3e905);
    STEP2(GG, d, a, b, c, 2, 9, 0xfcefa3f8);
    STEP2(GG, c, d, a, b, 7, 14, 0x676f02d9);
    STEP2(GG, b, c, d, a, 12, 20, 0x8d2a4c8a);

    // Round 3
    uint32_t cd1 = c1 ^ d1, cd2 = c2 ^ d2;
    STEP2(HH, a, b, c, cd, 5, 4, 0xfffa3942);
    STEP2(HH, d, a, b, cd, 8, 11, 0x8771f681);
    STEP2(HH, c, d, a, cd, 11, 16, 0x6d9d6122);
    STEP2(HH, b, c, d, cd, 14, 23, 0xfde5380c);
    STEP2(HH, a, b, c, cd, 1, 4, 0xa4beea44);
    STEP2(HH, d, a, b, cd, 4, 11, 0x4bdecfa9);
    STEP2(HH, c, d, a, cd, 7, 16, 0xf6bb4b60);
    STEP2(HH, b, c, d, cd, 10, 23, 0xbebfbc70);
    STEP2(HH, a, b, c, cd, 13, 4, 0x289b7ec6);
    STEP2(HH, d, a, b, cd, 0, 11, 0xeaa127fa);
    STEP2(HH, c, d, a, cd, 3, 16, 0xd4ef3085);
    STEP2(HH, b, c, d, cd, 6, 23, 0x04881d05);
    STEP2(HH, a, b, c, cd, 9, 4, 0xd9d4d039);
    STEP2(HH, d, a, b, cd, 12, 11, 0xe6db99e5);
    STEP2(HH, c, d, a, cd, 15, 16, 0x1fa27cf8);
    STEP2(HH, b, c, d, cd, 2, 23, 0xc4ac5665);

    // Round 4
    STEP2(II, a, b, c, d, 0, 6, 0xf4292244);
    STEP2(II, d, a, b, c, 7, 10, 0x432aff97);
    STEP2(II, c, d, a, b, 14, 15, 0xab9423a7);
    STEP2(II, b, c, d, a, 5, 21, 0xfc93a039);
    STEP2(II, a, b, c, d, 12, 6, 0x655b59c3);
    STEP2(II, d, a, b, c, 3, 10, 0x8f0ccc92);
    STEP2(II, c, d, a, b, 10, 15, 0xffeff47d);
    STEP2(II, b, c, d, a, 1, 21, 0x85845dd1);
    STEP2(II, a, b, c, d, 8, 6, 0x6fa87e4f);
    STEP2(II, d, a, b, c, 15, 10, 0xfe2ce6e0);
    STEP2(II, c, d, a, b, 6, 15, 0xa3014314);
    STEP2(II, b, c, d, a, 13, 21, 0x4e0811a1);
    STEP2(II, a, b, c, d, 4, 6, 0xf7537e82);
    STEP2(II, d, a, b, c, 11, 10, 0xbd3af235);
    STEP2(II, c, d, a, b, 2, 15, 0x2ad7d2bb);
    STEP2(II, b, c, d, a, 9, 21, 0xeb86d391);

    first[0] += a1;
    first[1] += b1;
    first[2] += c1;
    first[3] += d1;
    second[0] += a2;
    second[1] += b2;
    second[2] += c2;
    second[3] += d2;
}

}  // namespace

#undef STEP2

void MD5TransformPair(uint32_t first[4], const unsigned char firstBlock[64], uint32_t second[4],
                      const unsigned char secondBlock[64]) {
    uint32_t x1[16], x2[16];
    Decode(x1, firstBlock, 16);
    Decode(x2, secondBlock, 16);
    TransformPairWords(first, x1, second, x2);
    // The message words may be confidential data; leave none on the stack.
    WipeWords(x1, 16);
    WipeWords(x2, 16);
}

// Both chains over a run of whole blocks, each block's words decoded once.
// The chaining values stay in locals from one block to the next, so both
// chains run on through the run without a store and a reload between blocks.
static void TransformPairBlocks(uint32_t first[4], uint32_t second[4], const unsigned char* blocks,
                                size_t count) {
    uint32_t one[4] = {first[0], first[1], first[2], first[3]};
    uint32_t two[4] = {second[0], second[1], second[2], second[3]};
    for (; count > 0; count--, blocks += 64) {
        uint32_t x[16];
        Decode(x, blocks, 16);
        TransformPairWords(one, x, two, x);
        WipeWords(x, 16);
    }
    memcpy(first, one, sizeof one);
    memcpy(second, two, sizeof two);
}

// The split engine feeds each block to the whole-file digest and then to the
// piece digest; pieces are whole MiB long, so both contexts always have the
// same number of bytes waiting and the paired path serves every block.
void MD5UpdatePair(MD5_CTX* first, MD5_CTX* second, const unsigned char* input,
                   unsigned int length) {
    unsigned int index = (first->count[0] >> 3) & 0x3F;
    if (first == second || index != ((second->count[0] >> 3) & 0x3F)) {
        MD5Update(first, input, length);
        MD5Update(second, input, length);
        return;
    }
    AddBits(first, length);
    AddBits(second, length);

    unsigned int partLen = 64 - index;
    unsigned int i;
    if (length >= partLen) {
        memcpy(&first->buffer[index], input, partLen);
        memcpy(&second->buffer[index], input, partLen);
        MD5TransformPair(first->state, first->buffer, second->state, second->buffer);
        const unsigned int whole = (length - partLen) / 64;
        TransformPairBlocks(first->state, second->state, &input[partLen], whole);
        i = partLen + whole * 64;
        index = 0;
    } else {
        i = 0;
    }
    memcpy(&first->buffer[index], &input[i], length - i);
    memcpy(&second->buffer[index], &input[i], length - i);
}
