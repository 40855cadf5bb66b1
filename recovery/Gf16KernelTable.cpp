// The portable kernel, the reference the vector kernels are tested against,
// and the portable pieces the vector kernels share (their tails).
#include <string.h>

#include "recovery/Gf16.h"
#include "recovery/Gf16KernelOps.h"

namespace {

// Per factor: the products of the low byte (256 words) and of the high byte
// (256 words), so a word's product is two lookups and a XOR.
const unsigned kTableBytes = 2 * 256 * sizeof(uint16_t);

void PrepareTable(uint16_t factor, unsigned char* table) {
    Gf16ProductTable(factor, (uint16_t*)table);
}

// Words are read and written byte by byte, little-endian, so any alignment
// and any host byte order give the same bytes.
void TableMultiplyAddOne(const unsigned char* source, unsigned char* target,
                         const unsigned char* table, size_t length) {
    const uint16_t* products = (const uint16_t*)table;
    for (size_t i = 0; i + 1 < length; i += 2) {
        uint16_t product = Gf16TableProduct(products, (uint16_t)(source[i] | source[i + 1] << 8));
        target[i] ^= (unsigned char)product;
        target[i + 1] ^= (unsigned char)(product >> 8);
    }
}

// Block by block of the source, every target in turn, so the source block
// is read from cache for all but the first target.
void TableMultiplyAdd(const unsigned char* source, unsigned char* const* targets, int count,
                      const unsigned char* tables, size_t tableStride, size_t length,
                      unsigned char* /*scratch*/) {
    for (size_t start = 0; start < length; start += kGf16BlockBytes) {
        size_t block = length - start < kGf16BlockBytes ? length - start : kGf16BlockBytes;
        for (int t = 0; t < count; ++t) {
            TableMultiplyAddOne(source + start, targets[t] + start, tables + t * tableStride,
                                block);
        }
    }
}

}  // namespace

void Gf16XorIntoPortable(const unsigned char* source, unsigned char* target, size_t length) {
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t a, b;
        memcpy(&a, source + i, 8);
        memcpy(&b, target + i, 8);
        b ^= a;
        memcpy(target + i, &b, 8);
    }
    for (; i < length; ++i) target[i] ^= source[i];
}

void Gf16NibbleMultiplyAdd(const unsigned char* source, unsigned char* target,
                           const unsigned char* table, unsigned rowBytes, size_t length) {
    for (size_t i = 0; i + 1 < length; i += 2) {
        unsigned word = source[i] | (unsigned)source[i + 1] << 8;
        unsigned low = 0, high = 0;
        for (unsigned j = 0; j < 4; ++j) {
            unsigned v = (word >> (4 * j)) & 15;
            low ^= table[rowBytes * j + v];
            high ^= table[rowBytes * (4 + j) + v];
        }
        target[i] ^= (unsigned char)low;
        target[i + 1] ^= (unsigned char)high;
    }
}

const Gf16KernelOps kGf16TableOps = {"table", kTableBytes, PrepareTable, TableMultiplyAdd,
                                     Gf16XorIntoPortable};
