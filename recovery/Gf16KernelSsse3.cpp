// The SSSE3 kernel: pshufb looks up 16 products at once in the 4-bit split
// tables. This file alone is compiled with -mssse3, and it is reached only
// through kGf16Ssse3Ops once the processor is known to have SSSE3; it
// includes no header with inline functions, so no SSSE3 code can stand in for
// a function that other files share.
#include "recovery/Gf16KernelOps.h"

#if defined(__i386__) || defined(__x86_64__)
#include <tmmintrin.h>

// On 32-bit Windows the stack is only 4-byte aligned on entry, and a spilled
// vector needs 16: the kernel's entry points realign their own frame.
#if defined(__i386__)
#define KERNEL_ENTRY __attribute__((force_align_arg_pointer))
#else
#define KERNEL_ENTRY
#endif

namespace {

const size_t kUnit = 32;

// The nibble planes of units 32-byte units of source: per unit four vectors,
// the low and high nibbles of the 16 words' low bytes, then of their high
// bytes, each byte in word order.
inline void SplitPlanes(const unsigned char* source, size_t units, __m128i* planes) {
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    for (size_t u = 0; u < units; ++u) {
        __m128i a = _mm_loadu_si128((const __m128i*)(source + u * kUnit));
        __m128i b = _mm_loadu_si128((const __m128i*)(source + u * kUnit + 16));
        __m128i low = _mm_packus_epi16(_mm_and_si128(a, lowByte), _mm_and_si128(b, lowByte));
        __m128i high = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
        planes[4 * u] = _mm_and_si128(low, nibble);
        planes[4 * u + 1] = _mm_and_si128(_mm_srli_epi16(low, 4), nibble);
        planes[4 * u + 2] = _mm_and_si128(high, nibble);
        planes[4 * u + 3] = _mm_and_si128(_mm_srli_epi16(high, 4), nibble);
    }
}

// The eight rows of a factor's tables, as the kernel holds them while it
// applies them: in registers on x86-64 (sixteen of them), where the compiler
// would not hoist the loads itself since a target might alias the tables; on
// i686 (eight registers) read through their pointer at each use, never copied
// to the stack.
#if defined(__x86_64__)
struct Rows {
    __m128i r0, r1, r2, r3, r4, r5, r6, r7;
    explicit Rows(const unsigned char* table) {
        const __m128i* t = (const __m128i*)table;
        r0 = _mm_load_si128(t);
        r1 = _mm_load_si128(t + 1);
        r2 = _mm_load_si128(t + 2);
        r3 = _mm_load_si128(t + 3);
        r4 = _mm_load_si128(t + 4);
        r5 = _mm_load_si128(t + 5);
        r6 = _mm_load_si128(t + 6);
        r7 = _mm_load_si128(t + 7);
    }
    __m128i Get(int row) const {
        switch (row) {
        case 0:
            return r0;
        case 1:
            return r1;
        case 2:
            return r2;
        case 3:
            return r3;
        case 4:
            return r4;
        case 5:
            return r5;
        case 6:
            return r6;
        default:
            return r7;
        }
    }
};
#else
struct Rows {
    const __m128i* t;
    explicit Rows(const unsigned char* table) : t((const __m128i*)table) {}
    __m128i Get(int row) const { return _mm_load_si128(t + row); }
};
#endif

// The product of 16 words given by their planes p: the low bytes in low, the
// high bytes in high.
inline void Product(const Rows& t, const __m128i* p, __m128i& low, __m128i& high) {
    low = _mm_xor_si128(
        _mm_xor_si128(_mm_shuffle_epi8(t.Get(0), p[0]), _mm_shuffle_epi8(t.Get(1), p[1])),
        _mm_xor_si128(_mm_shuffle_epi8(t.Get(2), p[2]), _mm_shuffle_epi8(t.Get(3), p[3])));
    high = _mm_xor_si128(
        _mm_xor_si128(_mm_shuffle_epi8(t.Get(4), p[0]), _mm_shuffle_epi8(t.Get(5), p[1])),
        _mm_xor_si128(_mm_shuffle_epi8(t.Get(6), p[2]), _mm_shuffle_epi8(t.Get(7), p[3])));
}

// A plane, loaded into a register. Each plane serves two lookups, and the
// compiler would fold its load into both; the empty asm keeps it one load
// (the loads, not the lookups, bounded the loop: a third faster so).
inline __m128i LoadPlane(const __m128i* plane) {
    __m128i value = _mm_load_si128(plane);
    __asm__("" : "+x"(value));
    return value;
}

// target ^= factor * source over units units whose planes are given.
inline void ApplyPlanes(const __m128i* planes, size_t units, const unsigned char* table,
                        unsigned char* target) {
    const Rows t(table);
    for (size_t u = 0; u < units; ++u) {
        __m128i low, high;
        const __m128i p[4] = {LoadPlane(planes + 4 * u), LoadPlane(planes + 4 * u + 1),
                              LoadPlane(planes + 4 * u + 2), LoadPlane(planes + 4 * u + 3)};
        Product(t, p, low, high);
        __m128i* out = (__m128i*)(target + u * kUnit);
        _mm_storeu_si128(out, _mm_xor_si128(_mm_loadu_si128(out), _mm_unpacklo_epi8(low, high)));
        _mm_storeu_si128(out + 1,
                         _mm_xor_si128(_mm_loadu_si128(out + 1), _mm_unpackhi_epi8(low, high)));
    }
}

// Builds the rows in vectors: entry v of nibble j's table is the XOR of the
// factor's products by the bits of v << 4j, so each table is four masked
// broadcasts over the 16 entries (two vectors of 8), then its low and high
// bytes packed apart. The solver prepares a factor for every row it touches,
// so this is a good part of its time.
KERNEL_ENTRY void PrepareTables(uint16_t factor, unsigned char* table) {
    uint16_t bitProducts[16];
    Gf16BitProducts(factor, bitProducts);
    const __m128i values[2] = {_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7),
                               _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15)};
    __m128i* rows = (__m128i*)table;
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    for (int j = 0; j < 4; ++j) {
        __m128i products[2];
        for (int half = 0; half < 2; ++half) {
            products[half] = _mm_setzero_si128();
            for (int b = 0; b < 4; ++b) {
                const __m128i bit = _mm_set1_epi16((short)(1 << b));
                __m128i hasBit = _mm_cmpeq_epi16(_mm_and_si128(values[half], bit), bit);
                products[half] = _mm_xor_si128(
                    products[half],
                    _mm_and_si128(hasBit, _mm_set1_epi16((short)bitProducts[4 * j + b])));
            }
        }
        _mm_store_si128(rows + j, _mm_packus_epi16(_mm_and_si128(products[0], lowByte),
                                                   _mm_and_si128(products[1], lowByte)));
        _mm_store_si128(rows + 4 + j, _mm_packus_epi16(_mm_srli_epi16(products[0], 8),
                                                       _mm_srli_epi16(products[1], 8)));
    }
}

KERNEL_ENTRY void Ssse3MultiplyAdd(const unsigned char* source, unsigned char* const* targets,
                                   int count, const unsigned char* tables, size_t tableStride,
                                   size_t length, unsigned char* scratch) {
    __m128i* planes = (__m128i*)scratch;
    size_t whole = length - length % kUnit;
    for (size_t start = 0; start < whole; start += kGf16BlockBytes) {
        size_t units = (whole - start < kGf16BlockBytes ? whole - start : kGf16BlockBytes) / kUnit;
        SplitPlanes(source + start, units, planes);
        for (int t = 0; t < count; ++t) {
            ApplyPlanes(planes, units, tables + t * tableStride, targets[t] + start);
        }
    }
    if (whole < length) {
        for (int t = 0; t < count; ++t) {
            Gf16NibbleMultiplyAdd(source + whole, targets[t] + whole, tables + t * tableStride, 16,
                                  length - whole);
        }
    }
}

KERNEL_ENTRY void Ssse3XorInto(const unsigned char* source, unsigned char* target, size_t length) {
    size_t i = 0;
    for (; i + 32 <= length; i += 32) {
        __m128i* out = (__m128i*)(target + i);
        __m128i a = _mm_loadu_si128((const __m128i*)(source + i));
        __m128i b = _mm_loadu_si128((const __m128i*)(source + i + 16));
        _mm_storeu_si128(out, _mm_xor_si128(_mm_loadu_si128(out), a));
        _mm_storeu_si128(out + 1, _mm_xor_si128(_mm_loadu_si128(out + 1), b));
    }
    Gf16XorIntoPortable(source + i, target + i, length - i);
}

}  // namespace

const Gf16KernelOps kGf16Ssse3Ops = {"ssse3", kGf16NibbleTableBytes, PrepareTables,
                                     Ssse3MultiplyAdd, Ssse3XorInto};

#else
// Not an x86 processor: the kernel is never chosen, and stands for the table.
const Gf16KernelOps kGf16Ssse3Ops = kGf16TableOps;
#endif
