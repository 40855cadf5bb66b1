#include "digest/Crc32Shift.h"

namespace {

// The image of vector under the 32 × 32 matrix over GF(2) whose columns are
// matrix[0] to matrix[31].
uint32_t Times(const uint32_t matrix[32], uint32_t vector) {
    uint32_t sum = 0;
    for (int bit = 0; vector != 0; ++bit, vector >>= 1) {
        if (vector & 1) sum ^= matrix[bit];
    }
    return sum;
}

// square = matrix × matrix.
void Square(const uint32_t matrix[32], uint32_t square[32]) {
    for (int bit = 0; bit < 32; ++bit) square[bit] = Times(matrix, matrix[bit]);
}

}  // namespace

// The register's step over one zero bit, squared into steps over 2, 4, 8 …
// zero bits; those of the length's set bits (in bytes, from 8 bits up) are
// multiplied together. The register's presets and final inversions cancel
// between the two parts' CRCs, so the operator acts on the CRCs as they are.
Crc32Shift::Crc32Shift(uint64_t length) {
    uint32_t op[32];
    for (int bit = 0; bit < 32; ++bit) op[bit] = 1u << bit;  // the identity
    uint32_t step[32], next[32];
    step[0] = 0xEDB88320u;  // one zero bit: the reflected polynomial
    for (int bit = 1; bit < 32; ++bit) step[bit] = 1u << (bit - 1);
    Square(step, next);  // 2 bits
    Square(next, step);  // 4 bits
    Square(step, next);  // 8 bits: one byte
    for (int bit = 0; bit < 32; ++bit) step[bit] = next[bit];
    while (length != 0) {
        if (length & 1) {
            uint32_t product[32];
            for (int bit = 0; bit < 32; ++bit) product[bit] = Times(step, op[bit]);
            for (int bit = 0; bit < 32; ++bit) op[bit] = product[bit];
        }
        length >>= 1;
        if (length == 0) break;
        Square(step, next);
        for (int bit = 0; bit < 32; ++bit) step[bit] = next[bit];
    }
    for (int b = 0; b < 4; ++b) {
        for (uint32_t v = 0; v < 256; ++v) table_[b][v] = Times(op, v << (8 * b));
    }
}

uint32_t Crc32Shift::Join(uint32_t first, uint32_t second) const {
    return table_[0][first & 0xFF] ^ table_[1][(first >> 8) & 0xFF] ^
           table_[2][(first >> 16) & 0xFF] ^ table_[3][first >> 24] ^ second;
}
