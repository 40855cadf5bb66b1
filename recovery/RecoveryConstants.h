#ifndef KERFCUT_RECOVERY_RECOVERYCONSTANTS_H
#define KERFCUT_RECOVERY_RECOVERYCONSTANTS_H

#include <stdint.h>

// The constants of the recovery data. Input slices are numbered across the
// whole set from 0; slice i has the constant c_i = 2^n_i, where n_i is the
// i-th n >= 1 divisible by none of 3, 5, 17 and 257 (the prime factors of the
// group order 65535, so every c_i generates the group and no two are equal).
// The recovery slice of exponent e holds, word by word,
// R_e = sum over i of c_i^e * D_i.

// There are exactly 32768 such n below 65535, so at most this many input
// slices, and exponents run from 0 to kRecoveryMaxExponent.
const int kRecoveryMaxInputSlices = 32768;
const uint32_t kRecoveryMaxExponent = 65534;

// n_i, the logarithm of c_i: in [1, 65535) for sliceIndex in
// [0, kRecoveryMaxInputSlices); 0 for any other index.
uint32_t RecoveryInputLog(int sliceIndex);
// c_i (2, 4, 16, 128, 256, 2048, ...); 0 for an index out of range.
uint16_t RecoveryInputConstant(int sliceIndex);
// c_i^e, the factor of input slice i in the recovery slice of exponent e
// (1 for e = 0, whatever the slice); 0 for an index out of range.
uint16_t RecoveryCoefficient(int sliceIndex, uint32_t exponent);

#endif
