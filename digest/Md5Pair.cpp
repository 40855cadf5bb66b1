#include "digest/Md5Pair.h"

#include <string.h>

#include "digest/Md5Steps.h"

using namespace Md5Steps;

namespace {

// Two chaining values, one of each chain, taken through every operation of
// a step together.
typedef Twice<uint32_t> Pair;

// Message word k of each chain's block.
struct PairWords {
    const uint32_t* one;
    const uint32_t* two;
    Pair operator[](int k) const { return {one[k], two[k]}; }
};

// The plain transform's schedule over the message words x1 of the first
// chain and x2 of the second. Always inlined, so that where both chains take
// the same block (x1 == x2) each word is loaded once, and a run of blocks
// keeps its chaining values in locals.
__attribute__((always_inline)) inline void TransformPairWords(uint32_t first[4], const uint32_t* x1,
                                                              uint32_t second[4],
                                                              const uint32_t* x2) {
    Pair a = {first[0], second[0]}, b = {first[1], second[1]};
    Pair c = {first[2], second[2]}, d = {first[3], second[3]};
    Rounds(a, b, c, d, PairWords{x1, x2});
    first[0] += a.one;
    first[1] += b.one;
    first[2] += c.one;
    first[3] += d.one;
    second[0] += a.two;
    second[1] += b.two;
    second[2] += c.two;
    second[3] += d.two;
}

}  // namespace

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
__attribute__((always_inline)) static inline void TransformPairBlocks(uint32_t first[4],
                                                                      uint32_t second[4],
                                                                      const unsigned char* blocks,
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
