#ifndef KERFCUT_APP_KERFJOIN_PROTECTSTANDINS_H
#define KERFCUT_APP_KERFJOIN_PROTECTSTANDINS_H

// Plain portable forms of the GF(2^16) arithmetic the recovery set needs,
// kept here until the library's own in recovery/ takes their place.

#include <stddef.h>
#include <stdint.h>

// GF(2^16) with the generator polynomial 0x1100B, in which 2 generates
// every nonzero element.
// 2 to the power log (any log >= 0).
uint16_t Gf16Exp(uint32_t log);
// The exponents of the constants of input slices 0 to count - 1: the i-th
// n >= 1 (from 0) that none of 3, 5, 17 and 257 divides, so that 2^n is
// slice i's constant.
void Gf16InputLogs(int count, uint32_t* logs);

// One factor prepared for region multiply-adds: the products of the factor
// with every low byte and every high byte of a word.
struct Gf16Factor {
    uint16_t low[256];
    uint16_t high[256];
};
void PrepareGf16Factor(uint16_t factor, Gf16Factor& prepared);
// target[w] ^= factor * source[w] for the bytes / 2 little-endian 16-bit
// words of both regions (bytes even).
void Gf16MultiplyAdd(const Gf16Factor& factor, const void* source, void* target, size_t bytes);

#endif
