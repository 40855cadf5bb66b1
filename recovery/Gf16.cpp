#include "recovery/Gf16.h"

namespace {

// exp[i] = 2^i for i in [0, 2 * kGf16Order), so that the sum of two
// logarithms indexes it without a reduction; log[a] for a != 0, and
// log[0] = kGf16Order.
struct Gf16Tables {
    uint16_t exp[2 * kGf16Order];
    uint32_t log[65536];
};

const Gf16Tables* BuildTables() {
    Gf16Tables* tables = new Gf16Tables;
    uint32_t value = 1;
    for (unsigned i = 0; i < kGf16Order; ++i) {
        tables->exp[i] = (uint16_t)value;
        tables->exp[i + kGf16Order] = (uint16_t)value;
        tables->log[value] = i;
        value <<= 1;
        if (value & 0x10000) value ^= kGf16Generator;
    }
    tables->log[0] = kGf16Order;
    return tables;
}

// Built on first use (the initialisation of a local static is thread-safe)
// and kept for the process: 390 KiB on the heap, never on a stack.
const Gf16Tables& Tables() {
    static const Gf16Tables* tables = BuildTables();
    return *tables;
}

}  // namespace

uint16_t Gf16Multiply(uint16_t a, uint16_t b) {
    if (a == 0 || b == 0) return 0;
    const Gf16Tables& t = Tables();
    return t.exp[t.log[a] + t.log[b]];
}

uint16_t Gf16Divide(uint16_t a, uint16_t b) {
    if (a == 0 || b == 0) return 0;
    const Gf16Tables& t = Tables();
    return t.exp[t.log[a] + kGf16Order - t.log[b]];
}

uint16_t Gf16Power(uint16_t a, uint32_t e) {
    if (e == 0) return 1;
    if (a == 0) return 0;
    const Gf16Tables& t = Tables();
    return t.exp[(uint32_t)(((uint64_t)t.log[a] * e) % kGf16Order)];
}

uint16_t Gf16Inverse(uint16_t a) {
    if (a == 0) return 0;
    const Gf16Tables& t = Tables();
    return t.exp[kGf16Order - t.log[a]];
}

uint16_t Gf16Exp(uint32_t e) { return Tables().exp[e % kGf16Order]; }

uint32_t Gf16Log(uint16_t a) { return Tables().log[a]; }

void Gf16BitProducts(uint16_t factor, uint16_t products[16]) {
    uint32_t value = factor;
    for (int b = 0; b < 16; ++b) {
        products[b] = (uint16_t)value;
        value <<= 1;
        if (value & 0x10000) value ^= kGf16Generator;
    }
}

void Gf16ProductTable(uint16_t factor, uint16_t table[512]) {
    uint16_t bitProducts[16];
    Gf16BitProducts(factor, bitProducts);
    // Each entry from the one with its lowest set bit cleared.
    for (int half = 0; half < 2; ++half) {
        uint16_t* t = table + 256 * half;
        t[0] = 0;
        for (unsigned v = 1; v < 256; ++v) {
            unsigned lowest = 0;
            while (!(v >> lowest & 1)) ++lowest;
            t[v] = (uint16_t)(t[v & (v - 1)] ^ bitProducts[8 * half + lowest]);
        }
    }
}
