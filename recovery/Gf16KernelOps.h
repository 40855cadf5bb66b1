#ifndef KERFCUT_RECOVERY_GF16KERNELOPS_H
#define KERFCUT_RECOVERY_GF16KERNELOPS_H

#include <stddef.h>
#include <stdint.h>

// What a region kernel provides to Gf16Multiplier, the only caller. Each
// kernel lives in its own source file, compiled with the instruction set it
// uses, and is reached only through this table once the processor is known to
// have that instruction set.
struct Gf16KernelOps {
    const char* name;
    // Bytes of tables per factor; the multiplier keeps them side by side,
    // each at a multiple of 64 bytes from a 64-byte aligned start.
    unsigned tableBytes;
    // Fills table (tableBytes, 64-byte aligned) for factor.
    void (*prepare)(uint16_t factor, unsigned char* table);
    // targets[t][w] ^= factor_t * source[w] for t < count, over length bytes
    // (even); factor_t's table is at tables + t * tableStride. scratch is
    // kGf16ScratchBytes, 64-byte aligned, for the source's nibble planes.
    void (*multiplyAdd)(const unsigned char* source, unsigned char* const* targets, int count,
                        const unsigned char* tables, size_t tableStride, size_t length,
                        unsigned char* scratch);
    // target ^= source over length bytes (even): the factor 1.
    void (*xorInto)(const unsigned char* source, unsigned char* target, size_t length);
};

// The scratch block of nibble planes: the planes of kGf16BlockBytes of source
// take twice as many bytes.
const size_t kGf16BlockBytes = 2048;
const size_t kGf16ScratchBytes = 2 * kGf16BlockBytes;

extern const Gf16KernelOps kGf16TableOps;
extern const Gf16KernelOps kGf16Ssse3Ops;
extern const Gf16KernelOps kGf16Avx2Ops;

// The 4-bit split tables that the vector kernels use: 8 rows of 16 bytes.
// For nibble j of a word (bits 4j to 4j + 3) and its value v, row j holds the
// low byte of factor * (v << 4j) and row 4 + j its high byte. Each vector
// kernel builds them itself, in vectors.
const unsigned kGf16NibbleTableBytes = 128;
// The portable path over such tables with rows rowBytes apart (16, or more
// when a kernel widens them), for the words after a vector kernel's last
// whole unit: target[w] ^= factor * source[w] over length bytes (even).
void Gf16NibbleMultiplyAdd(const unsigned char* source, unsigned char* target,
                           const unsigned char* table, unsigned rowBytes, size_t length);
// factor * x^b for b < 16 (recovery/Gf16.h), declared here too so that the
// kernel files include no header with inline functions.
void Gf16BitProducts(uint16_t factor, uint16_t products[16]);
// target ^= source over length bytes, portable.
void Gf16XorIntoPortable(const unsigned char* source, unsigned char* target, size_t length);

#endif
