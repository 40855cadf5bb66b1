/*
 * Does GF(2^16) arithmetic in two ways: powers of 2 come from a table built on first use, while
 * products are worked out by shift and xor. PrepareGf16Factor stores such products for one factor,
 * and must run before Gf16MultiplyAdd uses that factor, so the region loop needs only two lookups
 * a word.
 */
#include "app/kerfjoin/ProtectStandIns.h"

#include <string.h>

namespace {

// The powers of 2, twice over so that a sum of two logs needs no reduction.
struct Gf16Tables {
    uint16_t exp[2 * 65535];
    Gf16Tables() {
        uint32_t value = 1;
        for (int n = 0; n < 65535; ++n) {
            exp[n] = static_cast<uint16_t>(value);
            exp[n + 65535] = static_cast<uint16_t>(value);
            value <<= 1;
            // Doubling 0x8000 gives 0x10000, which the xor brings back to 0x100B, so value stays
            // within 16 bits.
            if (value & 0x10000) value ^= 0x1100B;
        }
    }
};

const Gf16Tables& Tables() {
    static const Gf16Tables tables;
    return tables;
}

// The product of a and b by shifts, for the preparation of factors.
uint16_t Multiply(uint16_t a, uint16_t b) {
    uint32_t product = 0;
    uint32_t shifted = a;
    for (int bit = 0; bit < 16; ++bit) {
        if (b & (1u << bit)) product ^= shifted;
        shifted <<= 1;
        if (shifted & 0x10000) shifted ^= 0x1100B;
    }
    return static_cast<uint16_t>(product);
}

}  // namespace

// Powers of 2 repeat after 65535 steps, so log 65535 gives 1 again, as log 0 does.
uint16_t Gf16Exp(uint32_t log) { return Tables().exp[log % 65535]; }

void Gf16InputLogs(int count, uint32_t* logs) {
    uint32_t n = 0;
    for (int i = 0; i < count; ++i) {
        do {
            // n carries on from one slice to the next: 1, 2, 4, 7, 8 are the first logs. The four
            // primes are the factors of 65535, so each 2^n kept has full order.
            ++n;
        } while (n % 3 == 0 || n % 5 == 0 || n % 17 == 0 || n % 257 == 0);
        logs[i] = n;
    }
}

void PrepareGf16Factor(uint16_t factor, Gf16Factor& prepared) {
    for (int b = 0; b < 256; ++b) {
        prepared.low[b] = Multiply(factor, static_cast<uint16_t>(b));
        prepared.high[b] = Multiply(factor, static_cast<uint16_t>(b << 8));
    }
}

void Gf16MultiplyAdd(const Gf16Factor& factor, const void* source, void* target, size_t bytes) {
    const unsigned char* in = static_cast<const unsigned char*>(source);
    unsigned char* out = static_cast<unsigned char*>(target);
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        // Multiplication distributes over xor, so the products of the two bytes add up to the
        // word's.
        const uint16_t product = factor.low[in[i]] ^ factor.high[in[i + 1]];
        out[i] ^= static_cast<unsigned char>(product);
        out[i + 1] ^= static_cast<unsigned char>(product >> 8);
    }
}
