#ifndef KERFCUT_DIGEST_MD5STEPS_H
#define KERFCUT_DIGEST_MD5STEPS_H

// The pieces of the MD5 compression function shared by the plain transform
// and the paired one, so that both run exactly the same steps.

#include <stdint.h>

#include "digest/Md5.h"

namespace Md5Steps {

inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// One step of each round: a = b + ((a + f(b, c, d) + x + t) <<< s). Each step
// waits for b, the value the step before computes, so everything that does not
// need b is formed first: the sum a + x + t, and whatever part of f uses c and
// d alone. What is left after b arrives is one or two operations for f, then
// the addition, the rotation and the last addition.

// F(b, c, d) = (b & c) | (~b & d), the bits of c where b has ones and of d
// elsewhere: d ^ (b & (c ^ d)) picks the same bits, and c ^ d is ready early.
inline void FF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
    uint32_t early = a + x + t;
    a = b + RotateLeft(early + (d ^ (b & (c ^ d))), s);
}
// G(b, c, d) = (b & d) | (c & ~d) is added as its two halves, which have no
// bit in common: c & ~d joins the early sum, and b & d is one operation on b.
inline void GG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
    uint32_t early = a + x + t + (c & ~d);
    a = b + RotateLeft(early + (b & d), s);
}
// H(b, c, d) = b ^ c ^ d. The c ^ d of one step is the b ^ c of the step
// before (the names move on by one each step), so the round carries it in cd:
// each step takes cd ready-made, applies one operation to b, and leaves b ^ c
// for the next. cd starts as c ^ d before the round's first step.
inline void HH(uint32_t& a, uint32_t b, uint32_t c, uint32_t& cd, uint32_t x, int s, uint32_t t) {
    uint32_t early = a + x + t;
    a = b + RotateLeft(early + (b ^ cd), s);
    cd = b ^ c;
}
// I(b, c, d) = c ^ (b | ~d); ~d is ready early.
inline void II(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
    uint32_t early = a + x + t;
    a = b + RotateLeft(early + (c ^ (b | ~d)), s);
}

// Reads 4 × count bytes as little-endian words, whatever the host's byte order.
inline void Decode(uint32_t* output, const unsigned char* input, int count) {
    for (int i = 0; i < count; i++, input += 4) {
        output[i] = (uint32_t)input[0] | ((uint32_t)input[1] << 8) | ((uint32_t)input[2] << 16) |
                    ((uint32_t)input[3] << 24);
    }
}

// Zeroes count words through a volatile pointer, so that the stores are kept
// although the words are about to go out of use. Word by word, not byte by
// byte: this runs once per block.
inline void WipeWords(uint32_t* words, int count) {
    volatile uint32_t* p = words;
    while (count-- > 0) *p++ = 0;
}

// Adds length bytes to the context's 64-bit bit count.
inline void AddBits(MD5_CTX* context, unsigned int length) {
    if ((context->count[0] += length << 3) < (length << 3)) context->count[1]++;
    context->count[1] += length >> 29;
}

}  // namespace Md5Steps

#endif
