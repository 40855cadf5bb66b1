#ifndef KERFCUT_DIGEST_MD5STEPS_H
#define KERFCUT_DIGEST_MD5STEPS_H

// The MD5 compression function's steps and its one schedule, shared by the
// plain transform, the paired one and the multi-buffer kernels, so that all
// of them run exactly the same steps.

#include <stdint.h>

#include "digest/Md5.h"

namespace Md5Steps {

// Everything that runs per step is a template over the type V of a chaining
// value: a uint32_t for the plain transform, a pair of them for the paired
// one, or a vector of one word per lane for the multi-buffer kernels. V needs
// +, ^, &, |, ~ and the shifts, each working on every 32-bit word of it, and
// + with a uint32_t constant. Always inlined: the step is a handful of
// operations, and each kernel must get its own copy compiled with its own
// instruction set.
#define MD5_STEP_INLINE __attribute__((always_inline)) inline

template <class V>
MD5_STEP_INLINE V RotateLeft(V x, int n) {
    return (x << n) | (x >> (32 - n));
}

// Two values taken through every operation of a step together: the
// schedule's steps on a Twice interleave two independent chains operation by
// operation, which keeps two chains of dependent steps in flight, where one
// alone leaves most of the processor's units idle (two plain chains, or two
// vectors of lanes).
template <class T>
struct Twice {
    T one, two;
};

template <class T>
MD5_STEP_INLINE Twice<T> operator+(Twice<T> x, Twice<T> y) {
    return {x.one + y.one, x.two + y.two};
}
template <class T>
MD5_STEP_INLINE Twice<T> operator+(Twice<T> x, uint32_t t) {
    return {x.one + t, x.two + t};
}
template <class T>
MD5_STEP_INLINE Twice<T> operator^(Twice<T> x, Twice<T> y) {
    return {x.one ^ y.one, x.two ^ y.two};
}
template <class T>
MD5_STEP_INLINE Twice<T> operator&(Twice<T> x, Twice<T> y) {
    return {x.one & y.one, x.two & y.two};
}
template <class T>
MD5_STEP_INLINE Twice<T> operator|(Twice<T> x, Twice<T> y) {
    return {x.one | y.one, x.two | y.two};
}
template <class T>
MD5_STEP_INLINE Twice<T> operator~(Twice<T> x) {
    return {~x.one, ~x.two};
}
template <class T>
MD5_STEP_INLINE Twice<T> operator<<(Twice<T> x, int n) {
    return {x.one << n, x.two << n};
}
template <class T>
MD5_STEP_INLINE Twice<T> operator>>(Twice<T> x, int n) {
    return {x.one >> n, x.two >> n};
}

// One step of each round: a = b + ((a + f(b, c, d) + x + t) <<< s). Each step
// waits for b, the value the step before computes, so everything that does not
// need b is formed first: the sum a + x + t, and whatever part of f uses c and
// d alone. What is left after b arrives is one or two operations for f, then
// the addition, the rotation and the last addition.

// F(b, c, d) = (b & c) | (~b & d), the bits of c where b has ones and of d
// elsewhere: d ^ (b & (c ^ d)) picks the same bits, and c ^ d is ready early.
template <class V>
MD5_STEP_INLINE void FF(V& a, V b, V c, V d, V x, int s, uint32_t t) {
    V early = a + x + t;
    a = b + RotateLeft(early + (d ^ (b & (c ^ d))), s);
}
// G(b, c, d) = (b & d) | (c & ~d) is added as its two halves, which have no
// bit in common: c & ~d joins the early sum, and b & d is one operation on b.
template <class V>
MD5_STEP_INLINE void GG(V& a, V b, V c, V d, V x, int s, uint32_t t) {
    V early = a + x + t + (c & ~d);
    a = b + RotateLeft(early + (b & d), s);
}
// H(b, c, d) = b ^ c ^ d. The c ^ d of one step is the b ^ c of the step
// before (the names move on by one each step), so the round carries it in cd:
// each step takes cd ready-made, applies one operation to b, and leaves b ^ c
// for the next. cd starts as c ^ d before the round's first step.
template <class V>
MD5_STEP_INLINE void HH(V& a, V b, V c, V& cd, V x, int s, uint32_t t) {
    V early = a + x + t;
    a = b + RotateLeft(early + (b ^ cd), s);
    cd = b ^ c;
}
// I(b, c, d) = c ^ (b | ~d); ~d is ready early.
template <class V>
MD5_STEP_INLINE void II(V& a, V b, V c, V d, V x, int s, uint32_t t) {
    V early = a + x + t;
    a = b + RotateLeft(early + (c ^ (b | ~d)), s);
}

// The 64 steps of the compression function, the one schedule every
// transform runs: each step's message word, rotation and constant (the
// integer part of 2^32 × |sin(i)|) are fixed here, nothing is looked up.
// x[k] gives message word k as a V. It leaves in a, b, c, d the values to be
// added to the block's input chaining values; the caller adds them, so that
// a run of blocks can keep its chaining values in locals.
template <class V, class Words>
MD5_STEP_INLINE void Rounds(V& a, V& b, V& c, V& d, const Words& x) {
    // Round 1
    FF(a, b, c, d, x[0], 7, 0xd76aa478);
    FF(d, a, b, c, x[1], 12, 0xe8c7b756);
    FF(c, d, a, b, x[2], 17, 0x242070db);
    FF(b, c, d, a, x[3], 22, 0xc1bdceee);
    FF(a, b, c, d, x[4], 7, 0xf57c0faf);
    FF(d, a, b, c, x[5], 12, 0x4787c62a);
    FF(c, d, a, b, x[6], 17, 0xa8304613);
    FF(b, c, d, a, x[7], 22, 0xfd469501);
    FF(a, b, c, d, x[8], 7, 0x698098d8);
    FF(d, a, b, c, x[9], 12, 0x8b44f7af);
    FF(c, d, a, b, x[10], 17, 0xffff5bb1);
    FF(b, c, d, a, x[11], 22, 0x895cd7be);
    FF(a, b, c, d, x[12], 7, 0x6b901122);
    FF(d, a, b, c, x[13], 12, 0xfd987193);
    FF(c, d, a, b, x[14], 17, 0xa679438e);
    FF(b, c, d, a, x[15], 22, 0x49b40821);

    // Round 2
    GG(a, b, c, d, x[1], 5, 0xf61e2562);
    GG(d, a, b, c, x[6], 9, 0xc040b340);
    GG(c, d, a, b, x[11], 14, 0x265e5a51);
    GG(b, c, d, a, x[0], 20, 0xe9b6c7aa);
    GG(a, b, c, d, x[5], 5, 0xd62f105d);
    GG(d, a, b, c, x[10], 9, 0x02441453);
    GG(c, d, a, b, x[15], 14, 0xd8a1e681);
    GG(b, c, d, a, x[4], 20, 0xe7d3fbc8);
    GG(a, b, c, d, x[9], 5, 0x21e1cde6);
    GG(d, a, b, c, x[14], 9, 0xc33707d6);
    GG(c, d, a, b, x[3], 14, 0xf4d50d87);
    GG(b, c, d, a, x[8], 20, 0x455a14ed);
    GG(a, b, c, d, x[13], 5, 0xa9e3e905);
    GG(d, a, b, c, x[2], 9, 0xfcefa3f8);
    GG(c, d, a, b, x[7], 14, 0x676f02d9);
    GG(b, c, d, a, x[12], 20, 0x8d2a4c8a);

    // Round 3
    V cd = c ^ d;
    HH(a, b, c, cd, x[5], 4, 0xfffa3942);
    HH(d, a, b, cd, x[8], 11, 0x8771f681);
    HH(c, d, a, cd, x[11], 16, 0x6d9d6122);
    HH(b, c, d, cd, x[14], 23, 0xfde5380c);
    HH(a, b, c, cd, x[1], 4, 0xa4beea44);
    HH(d, a, b, cd, x[4], 11, 0x4bdecfa9);
    HH(c, d, a, cd, x[7], 16, 0xf6bb4b60);
    HH(b, c, d, cd, x[10], 23, 0xbebfbc70);
    HH(a, b, c, cd, x[13], 4, 0x289b7ec6);
    HH(d, a, b, cd, x[0], 11, 0xeaa127fa);
    HH(c, d, a, cd, x[3], 16, 0xd4ef3085);
    HH(b, c, d, cd, x[6], 23, 0x04881d05);
    HH(a, b, c, cd, x[9], 4, 0xd9d4d039);
    HH(d, a, b, cd, x[12], 11, 0xe6db99e5);
    HH(c, d, a, cd, x[15], 16, 0x1fa27cf8);
    HH(b, c, d, cd, x[2], 23, 0xc4ac5665);

    // Round 4
    II(a, b, c, d, x[0], 6, 0xf4292244);
    II(d, a, b, c, x[7], 10, 0x432aff97);
    II(c, d, a, b, x[14], 15, 0xab9423a7);
    II(b, c, d, a, x[5], 21, 0xfc93a039);
    II(a, b, c, d, x[12], 6, 0x655b59c3);
    II(d, a, b, c, x[3], 10, 0x8f0ccc92);
    II(c, d, a, b, x[10], 15, 0xffeff47d);
    II(b, c, d, a, x[1], 21, 0x85845dd1);
    II(a, b, c, d, x[8], 6, 0x6fa87e4f);
    II(d, a, b, c, x[15], 10, 0xfe2ce6e0);
    II(c, d, a, b, x[6], 15, 0xa3014314);
    II(b, c, d, a, x[13], 21, 0x4e0811a1);
    II(a, b, c, d, x[4], 6, 0xf7537e82);
    II(d, a, b, c, x[11], 10, 0xbd3af235);
    II(c, d, a, b, x[2], 15, 0x2ad7d2bb);
    II(b, c, d, a, x[9], 21, 0xeb86d391);
}

#undef MD5_STEP_INLINE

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
