// CRC-32 by carry-less multiplication (PCLMULQDQ), compiled with -mpclmul.
// Nothing here is called unless the processor has the instruction.
#include "digest/Crc32Kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <emmintrin.h>
#include <wmmintrin.h>

namespace {

// The register is a 128-bit remainder standing for all the bytes before it:
// in the bit-reflected order the CRC uses, the low 64 bits are the earlier
// ones. Moving it on by n bits past the next bytes multiplies each half by
// x^n modulo the polynomial; each constant is x^e mod P, bit-reflected and
// shifted left by one (the reflected product comes out one bit short):
// the low half, 64 bits further from the end, takes e = n + 32 and the high
// half e = n - 32.
//   n = 512 (four registers on by 64 bytes): 0x154442bd4, 0x1c6e41596
//   n = 128 (one register on by 16 bytes):   0x1751997d0, 0x0ccaa009e
inline __m128i Fold(__m128i x, __m128i constants, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(x, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(x, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

inline __m128i Load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

// Folds four registers over 64 bytes a step, then one over 16 bytes a step.
// What is left is 16 bytes that leave the same remainder as everything folded
// so far: the table kernel finishes from there, with a zero register, and
// then takes the tail. A short message goes to the table kernel whole.
// force_align_arg_pointer: a 32-bit caller may arrive with the stack aligned
// to 4 bytes only, and the vector spills need 16.
__attribute__((force_align_arg_pointer)) uint32_t Crc32UpdateClmul(uint32_t crc, const void* data,
                                                                   size_t length) {
    if (length < 64) return Crc32UpdatePortable(crc, data, length);
    const unsigned char* p = static_cast<const unsigned char*>(data);
    const __m128i by64 = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
    const __m128i by16 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);

    // The preset register goes into the first four bytes of the message.
    __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128((int)~crc));
    __m128i x1 = Load(p + 16), x2 = Load(p + 32), x3 = Load(p + 48);
    p += 64;
    length -= 64;
    for (; length >= 64; length -= 64, p += 64) {
        x0 = Fold(x0, by64, Load(p));
        x1 = Fold(x1, by64, Load(p + 16));
        x2 = Fold(x2, by64, Load(p + 32));
        x3 = Fold(x3, by64, Load(p + 48));
    }
    __m128i x = Fold(x0, by16, x1);
    x = Fold(x, by16, x2);
    x = Fold(x, by16, x3);
    for (; length >= 16; length -= 16, p += 16) x = Fold(x, by16, Load(p));

    unsigned char rest[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), x);
    // The table kernel works on the inverted register: a zero register is
    // an argument of ~0, and a register r goes on as ~r.
    const uint32_t folded = ~Crc32UpdatePortable(0xFFFFFFFF, rest, 16);
    return Crc32UpdatePortable(~folded, p, length);
}

#endif
