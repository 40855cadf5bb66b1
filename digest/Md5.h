#ifndef KERFCUT_DIGEST_MD5_H
#define KERFCUT_DIGEST_MD5_H

#include <stdint.h>

class CvkString;

// An MD5 computation in progress (RFC 1321). A plain record owned by the
// caller; no heap storage.
struct MD5_CTX {
    uint32_t state[4];         // chaining values A, B, C, D
    uint32_t count[2];         // message length in bits modulo 2^64, low word first
    unsigned char buffer[64];  // bytes waiting for a whole block
};

// Starts a digest: count 0 and the four initial chaining values.
void MD5Init(MD5_CTX* context);
// Appends length bytes to the message. Whole 64-byte blocks are transformed
// straight from input; only a partial block is copied into the context.
void MD5Update(MD5_CTX* context, const unsigned char* input, unsigned int length);
// Pads the message, writes the 16-byte digest and wipes the context.
void MD5Final(unsigned char digest[16], MD5_CTX* context);
// One application of the compression function to one 64-byte block.
void MD5Transform(uint32_t state[4], const unsigned char block[64]);

// Replaces text with the 32 lowercase hexadecimal digits of the digest.
void Md5ToHex(const unsigned char digest[16], CvkString& text);
// Whether the length bytes at text are such a text: exactly 32 lowercase
// hexadecimal digits.
bool IsMd5Hex(const char* text, int length);

#endif
