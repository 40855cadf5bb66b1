#ifndef KERFCUT_DIGEST_CRC32KERNELS_H
#define KERFCUT_DIGEST_CRC32KERNELS_H

#include <stddef.h>
#include <stdint.h>

// The ways Crc32Update can be computed, each with Crc32Update's contract, so
// that the tests hold every kernel to the portable one and the benchmark
// times each.
typedef uint32_t (*Crc32Function)(uint32_t crc, const void* data, size_t length);

struct Crc32Kernel {
    const char* name;
    Crc32Function update;
};

// Slicing-by-8 over eight 256-entry tables: any processor.
uint32_t Crc32UpdatePortable(uint32_t crc, const void* data, size_t length);

// Carry-less multiplication (PCLMULQDQ): x86 processors that have it.
uint32_t Crc32UpdateClmul(uint32_t crc, const void* data, size_t length);

// Points kernels at the list of kernels this processor can run, the portable
// one first and the one Crc32Update uses last; returns their number (at
// least 1).
int Crc32Kernels(const Crc32Kernel** kernels);

#endif
