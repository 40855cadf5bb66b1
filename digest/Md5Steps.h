#ifndef KERFCUT_DIGEST_MD5STEPS_H
#define KERFCUT_DIGEST_MD5STEPS_H

// The pieces of the MD5 compression function shared by the plain transform
// and the paired one, so that both run exactly the same steps.

#include <stdint.h>

#include "digest/Md5.h"

namespace Md5Steps {

// The auxiliary functions of the rounds; G is folded into its step, GG.
// F(x, y, z) = (x & y) | (~x & z), the bits of y where x has ones and of z
// elsewhere: z ^ (x & (y ^ z)) picks the same bits with one operation less
// after x is known.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// One step of each round: a = b + ((a + f(b, c, d) + x + t) <<< s). The sum
// a + x + t does not wait for b, the value the previous step computes, so it
// is formed first and only f and the last additions wait.
inline void FF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
    a = b + RotateLeft(a + x + t + F(b, c, d), s);
}
// G(b, c, d) = (b & d) | (c & ~d) is added as its two halves, which have no bit
// in common: the half without b is summed while b is still being computed.
inline void GG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
    a = b + RotateLeft(a + x + t + (c & ~d) + (b & d), s);
}
inline void HH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
    a = b + RotateLeft(a + x + t + H(b, c, d), s);
}
inline void II(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, int s, uint32_t t) {
    a = b + RotateLeft(a + x + t + I(b, c, d), s);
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
