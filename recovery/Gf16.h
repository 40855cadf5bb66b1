#ifndef KERFCUT_RECOVERY_GF16_H
#define KERFCUT_RECOVERY_GF16_H

#include <stdint.h>

// Arithmetic in GF(2^16) as the recovery data uses it: the field of
// polynomials over GF(2) modulo the generator x^16 + x^12 + x^3 + x + 1
// (0x1100B), whose element x (the value 2) generates the multiplicative group
// of order 65535. Addition and subtraction are XOR. Every call is exact, takes
// any 16-bit value and is safe from any thread: the log and exp tables are
// built once, on first use, and reached through a pointer.

const unsigned kGf16Generator = 0x1100B;
// The order of the multiplicative group: exponents are taken modulo this.
const unsigned kGf16Order = 65535;

// a * b.
uint16_t Gf16Multiply(uint16_t a, uint16_t b);
// a / b for b != 0; 0 when b is 0 (there is no such quotient, and the callers
// that can meet it test b first).
uint16_t Gf16Divide(uint16_t a, uint16_t b);
// a to the power e, with 0^0 = 1 (as the recovery slice of exponent 0 needs).
uint16_t Gf16Power(uint16_t a, uint32_t e);
// 1 / a for a != 0; 0 for 0.
uint16_t Gf16Inverse(uint16_t a);
// 2 to the power e: the element whose logarithm is e modulo kGf16Order.
uint16_t Gf16Exp(uint32_t e);
// The logarithm to base 2 of a != 0, in [0, kGf16Order); kGf16Order for 0,
// which has none.
uint32_t Gf16Log(uint16_t a);

// products[b] = factor * x^b for b < 16: every product by the factor is the
// XOR of those of the value's bits.
void Gf16BitProducts(uint16_t factor, uint16_t products[16]);
// The products of one factor by every byte value, as a lookup by word wants
// them: table[b] = factor * b and table[256 + b] = factor * (b << 8), so that
// factor * v = table[v & 0xFF] ^ table[256 + (v >> 8)], two lookups in 1 KiB.
// Filled from the factor's products by each bit, without a multiply per entry.
void Gf16ProductTable(uint16_t factor, uint16_t table[512]);
inline uint16_t Gf16TableProduct(const uint16_t table[512], uint16_t v) {
    return (uint16_t)(table[v & 0xFF] ^ table[256 + (v >> 8)]);
}

#endif
