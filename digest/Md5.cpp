#include "digest/Md5.h"

#include <string.h>

#include "digest/Md5Steps.h"

using namespace Md5Steps;

namespace {

// The padding that ends every message: one 1 bit, then zeros.
const unsigned char kPadding[64] = {0x80};

// Writes count words as 4 × count little-endian bytes.
void Encode(unsigned char* output, const uint32_t* input, int count) {
    for (int i = 0; i < count; i++, output += 4) {
        output[0] = (unsigned char)input[i];
        output[1] = (unsigned char)(input[i] >> 8);
        output[2] = (unsigned char)(input[i] >> 16);
        output[3] = (unsigned char)(input[i] >> 24);
    }
}

// Zeroes size bytes through a volatile pointer, so that the stores are kept
// even when the memory is about to go out of use.
void Wipe(void* memory, size_t size) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(memory);
    while (size-- > 0) *p++ = 0;
}

// Written out step by step: each step's message word, rotation and constant
// (the integer part of 2^32 × |sin(i)|) are fixed here, nothing is looked up.
// The chaining values stay in locals from one block to the next, so the
// chain of dependent steps runs on through a run of blocks without a store
// and a reload between them.
void TransformBlocks(uint32_t state[4], const unsigned char* blocks, size_t count) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; count > 0; count--, blocks += 64) {
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
        uint32_t x[16];
        Decode(x, blocks, 16);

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
        uint32_t cd = c ^ d;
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

        a += a0;
        b += b0;
        c += c0;
        d += d0;
        // The message words may be confidential data; leave none on the stack.
        WipeWords(x, 16);
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

}  // namespace

void MD5Init(MD5_CTX* context) {
    context->count[0] = 0;
    context->count[1] = 0;
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
}

// The bit count is kept exact modulo 2^64 for any length: the low word's
// overflow carries into the high word, and length >> 29 adds the bits of
// length × 8 that do not fit in 32.
void MD5Update(MD5_CTX* context, const unsigned char* input, unsigned int length) {
    // An empty update changes nothing; returning early also keeps a null
    // input away from memcpy.
    if (length == 0) return;
    unsigned int index = (context->count[0] >> 3) & 0x3F;
    AddBits(context, length);

    unsigned int partLen = 64 - index;
    unsigned int i;
    if (length >= partLen) {
        memcpy(&context->buffer[index], input, partLen);
        MD5Transform(context->state, context->buffer);
        const unsigned int whole = (length - partLen) / 64;
        TransformBlocks(context->state, &input[partLen], whole);
        i = partLen + whole * 64;
        index = 0;
    } else {
        i = 0;
    }
    memcpy(&context->buffer[index], &input[i], length - i);
}

void MD5Final(unsigned char digest[16], MD5_CTX* context) {
    unsigned char bits[8];
    Encode(bits, context->count, 2);

    unsigned int index = (context->count[0] >> 3) & 0x3F;
    unsigned int padLen = index < 56 ? 56 - index : 120 - index;
    MD5Update(context, kPadding, padLen);
    MD5Update(context, bits, 8);

    Encode(digest, context->state, 4);
    Wipe(context, sizeof *context);
}

void MD5Transform(uint32_t state[4], const unsigned char block[64]) {
    TransformBlocks(state, block, 1);
}
