#ifndef KERFCUT_DIGEST_MD5PAIR_H
#define KERFCUT_DIGEST_MD5PAIR_H

#include <stdint.h>

#include "digest/Md5.h"

// Appends the same length bytes to two messages: exactly the effect of
// MD5Update(first, ...) followed by MD5Update(second, ...). When both contexts
// have the same number of bytes waiting, every whole block is transformed for
// both in one interleaved pass, which keeps two independent chains of
// dependent steps in flight; otherwise, or when first and second are the same
// context, it makes the two plain calls.
void MD5UpdatePair(MD5_CTX* first, MD5_CTX* second, const unsigned char* input,
                   unsigned int length);
// MD5Transform(first, firstBlock) and MD5Transform(second, secondBlock) with
// their steps interleaved; the blocks may be the same.
void MD5TransformPair(uint32_t first[4], const unsigned char firstBlock[64], uint32_t second[4],
                      const unsigned char secondBlock[64]);

#endif
