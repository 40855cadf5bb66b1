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

// The chaining values stay in locals from one block to the next, so the
// chain of dependent steps runs on through a run of blocks without a store
// and a reload between them.
void TransformBlocks(uint32_t state[4], const unsigned char* blocks, size_t count) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; count > 0; count--, blocks += 64) {
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
        uint32_t x[16];
        Decode(x, blocks, 16);
        Rounds(a, b, c, d, x);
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
