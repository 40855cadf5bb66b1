// The portable kernel, the reference the vector kernels are tested against,
// and the portable pieces they share (their nibble tables and their tails).
#include <string.h>

#include "recovery/Gf16.h"
#include "recovery/Gf16KernelOps.h"

namespace {

// factor * x^b for b < 16, by doubling: every product by a 16-bit value is
// the XOR of those of its bits, so tables are filled from these sixteen.
void BitProducts(uint16_t factor, uint16_t products[16]) {
    uint32_t value = factor;
    for (int b = 0; b < 16; ++b) {
        products[b] = (uint16_t)value;
        value <<= 1;
        if (value & 0x10000) value ^= kGf16Generator;
    }
}

// table[v] for v < 2^bits: the product of factor by v << shift, each entry
// from one with fewer bits set.
void FillByBits(const uint16_t* bitProducts, unsigned bits, uint16_t* table) {
    table[0] = 0;
    for (unsigned v = 1; v < (1u << bits); ++v) {
        unsigned lowest = 0;
        while (!(v >> lowest & 1)) ++lowest;
        table[v] = (uint16_t)(table[v & (v - 1)] ^ bitProducts[lowest]);
    }
}

// Per factor: the products of the low byte (256 words) and of the high byte
// (256 words), so a word's product is two lookups and a XOR.
const unsigned kTableBytes = 2 * 256 * sizeof(uint16_t);

void PrepareTable(uint16_t factor, unsigned char* table) {
    uint16_t products[16];
    BitProducts(factor, products);
    FillByBits(products, 8, (uint16_t*)table);
    FillByBits(products + 8, 8, (uint16_t*)table + 256);
}

// Words are read and written byte by byte, little-endian, so any alignment
// and any host byte order give the same bytes.
void TableMultiplyAddOne(const unsigned char* source, unsigned char* target,
                         const unsigned char* table, size_t length) {
    const uint16_t* low = (const uint16_t*)table;
    const uint16_t* high = low + 256;
    for (size_t i = 0; i + 1 < length; i += 2) {
        uint16_t product = (uint16_t)(low[source[i]] ^ high[source[i + 1]]);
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

void Gf16PrepareNibbleTables(uint16_t factor, unsigned char* table) {
    uint16_t products[16];
    BitProducts(factor, products);
    for (unsigned j = 0; j < 4; ++j) {
        uint16_t nibble[16];
        FillByBits(products + 4 * j, 4, nibble);
        for (unsigned v = 0; v < 16; ++v) {
            uint16_t product = nibble[v];
            table[16 * j + v] = (unsigned char)product;
            table[16 * (4 + j) + v] = (unsigned char)(product >> 8);
        }
    }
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
