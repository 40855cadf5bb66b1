// The AVX2 kernel: vpshufb looks up 32 products at once in the 4-bit split
// tables. This file alone is compiled with
// -mavx2, and it is reached only through kGf16Avx2Ops once the processor (and
// the system) is known to run AVX2; it includes no header with inline
// functions, so no AVX2 code can stand in for a function other files share.
#include "recovery/Gf16KernelOps.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

// On 32-bit Windows the stack is only 4-byte aligned on entry, and a spilled
// vector needs 32: the kernel's entry points realign their own frame.
#if defined(__i386__)
#define KERNEL_ENTRY __attribute__((force_align_arg_pointer))
#else
#define KERNEL_ENTRY
#endif

namespace {

const size_t kUnit = 64;

// The nibble planes of units 64-byte units of source: per unit four vectors,
// the low and high nibbles of the 32 words' low bytes, then of their high
// bytes. The packs work within 128-bit lanes, so lane 0 holds words 0-7 and
// 16-23, lane 1 words 8-15 and 24-31; ApplyPlanes' unpacks undo exactly that.
inline void SplitPlanes(const unsigned char* source, size_t units, __m256i* planes) {
    const __m256i lowByte = _mm256_set1_epi16(0x00FF);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    for (size_t u = 0; u < units; ++u) {
        __m256i a = _mm256_loadu_si256((const __m256i*)(source + u * kUnit));
        __m256i b = _mm256_loadu_si256((const __m256i*)(source + u * kUnit + 32));
        __m256i low =
            _mm256_packus_epi16(_mm256_and_si256(a, lowByte), _mm256_and_si256(b, lowByte));
        __m256i high = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
        planes[4 * u] = _mm256_and_si256(low, nibble);
        planes[4 * u + 1] = _mm256_and_si256(_mm256_srli_epi16(low, 4), nibble);
        planes[4 * u + 2] = _mm256_and_si256(high, nibble);
        planes[4 * u + 3] = _mm256_and_si256(_mm256_srli_epi16(high, 4), nibble);
    }
}

// The AVX2 tables: the 4-bit split tables' eight 16-byte rows, each twice,
// so that a row is one 32-byte load.
const unsigned kTableBytes = 2 * kGf16NibbleTableBytes;
const unsigned kRowBytes = 32;

// Builds the rows in vectors: entry v of nibble j's table is the XOR of the
// factor's products by the bits of v << 4j, so each table is four masked
// broadcasts; then the low and high bytes are packed apart and each 16-byte
// row is set in both lanes. The solver prepares a factor for every row it
// touches, so this is a good part of its time.
KERNEL_ENTRY void PrepareTables(uint16_t factor, unsigned char* table) {
    uint16_t bitProducts[16];
    Gf16BitProducts(factor, bitProducts);
    const __m256i values = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m256i hasBit[4];
    for (int b = 0; b < 4; ++b) {
        const __m256i bit = _mm256_set1_epi16((short)(1 << b));
        hasBit[b] = _mm256_cmpeq_epi16(_mm256_and_si256(values, bit), bit);
    }
    __m256i* rows = (__m256i*)table;
    for (int j = 0; j < 4; ++j) {
        __m256i products = _mm256_setzero_si256();
        for (int b = 0; b < 4; ++b) {
            products = _mm256_xor_si256(
                products,
                _mm256_and_si256(hasBit[b], _mm256_set1_epi16((short)bitProducts[4 * j + b])));
        }
        // Per lane: the low bytes of 8 entries, then their high bytes.
        __m256i packed = _mm256_packus_epi16(_mm256_and_si256(products, _mm256_set1_epi16(0x00FF)),
                                             _mm256_srli_epi16(products, 8));
        _mm256_store_si256(rows + j, _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm256_store_si256(rows + 4 + j, _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 3, 1)));
    }
}

// The eight rows of a factor's tables, as the kernel holds them while it
// applies them: in registers on x86-64 (sixteen of them), where the compiler
// would not hoist the loads itself since a target might alias the tables; on
// i686 (eight registers) read through their pointer at each use, never copied
// to the stack.
#if defined(__x86_64__)
struct Rows {
    __m256i r0, r1, r2, r3, r4, r5, r6, r7;
    explicit Rows(const unsigned char* table) {
        const __m256i* t = (const __m256i*)table;
        r0 = _mm256_load_si256(t);
        r1 = _mm256_load_si256(t + 1);
        r2 = _mm256_load_si256(t + 2);
        r3 = _mm256_load_si256(t + 3);
        r4 = _mm256_load_si256(t + 4);
        r5 = _mm256_load_si256(t + 5);
        r6 = _mm256_load_si256(t + 6);
        r7 = _mm256_load_si256(t + 7);
    }
    __m256i Get(int row) const {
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
    const __m256i* t;
    explicit Rows(const unsigned char* table) : t((const __m256i*)table) {}
    __m256i Get(int row) const { return _mm256_load_si256(t + row); }
};
#endif

// The product of 32 words given by their planes p: the low bytes in low, the
// high bytes in high, in the planes' lane order.
inline void Product(const Rows& t, const __m256i* p, __m256i& low, __m256i& high) {
    low = _mm256_xor_si256(
        _mm256_xor_si256(_mm256_shuffle_epi8(t.Get(0), p[0]), _mm256_shuffle_epi8(t.Get(1), p[1])),
        _mm256_xor_si256(_mm256_shuffle_epi8(t.Get(2), p[2]), _mm256_shuffle_epi8(t.Get(3), p[3])));
    high = _mm256_xor_si256(
        _mm256_xor_si256(_mm256_shuffle_epi8(t.Get(4), p[0]), _mm256_shuffle_epi8(t.Get(5), p[1])),
        _mm256_xor_si256(_mm256_shuffle_epi8(t.Get(6), p[2]), _mm256_shuffle_epi8(t.Get(7), p[3])));
}

// A plane, loaded into a register. Each plane serves two lookups, and the
// compiler would fold its load into both; the empty asm keeps it one load
// (the loads, not the lookups, bounded the loop: a third faster so).
inline __m256i LoadPlane(const __m256i* plane) {
    __m256i value = _mm256_load_si256(plane);
    __asm__("" : "+x"(value));
    return value;
}

// target ^= factor * source over units units whose planes are given.
inline void ApplyPlanes(const __m256i* planes, size_t units, const unsigned char* table,
                        unsigned char* target) {
    const Rows t(table);
    for (size_t u = 0; u < units; ++u) {
        __m256i low, high;
        const __m256i p[4] = {LoadPlane(planes + 4 * u), LoadPlane(planes + 4 * u + 1),
                              LoadPlane(planes + 4 * u + 2), LoadPlane(planes + 4 * u + 3)};
        Product(t, p, low, high);
        __m256i* out = (__m256i*)(target + u * kUnit);
        _mm256_storeu_si256(
            out, _mm256_xor_si256(_mm256_loadu_si256(out), _mm256_unpacklo_epi8(low, high)));
        _mm256_storeu_si256(out + 1, _mm256_xor_si256(_mm256_loadu_si256(out + 1),
                                                      _mm256_unpackhi_epi8(low, high)));
    }
}

KERNEL_ENTRY void Avx2MultiplyAdd(const unsigned char* source, unsigned char* const* targets,
                                  int count, const unsigned char* tables, size_t tableStride,
                                  size_t length, unsigned char* scratch) {
    __m256i* planes = (__m256i*)scratch;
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
            Gf16NibbleMultiplyAdd(source + whole, targets[t] + whole, tables + t * tableStride,
                                  kRowBytes, length - whole);
        }
    }
}

KERNEL_ENTRY void Avx2XorInto(const unsigned char* source, unsigned char* target, size_t length) {
    size_t i = 0;
    for (; i + 64 <= length; i += 64) {
        __m256i* out = (__m256i*)(target + i);
        __m256i a = _mm256_loadu_si256((const __m256i*)(source + i));
        __m256i b = _mm256_loadu_si256((const __m256i*)(source + i + 32));
        _mm256_storeu_si256(out, _mm256_xor_si256(_mm256_loadu_si256(out), a));
        _mm256_storeu_si256(out + 1, _mm256_xor_si256(_mm256_loadu_si256(out + 1), b));
    }
    Gf16XorIntoPortable(source + i, target + i, length - i);
}

}  // namespace

const Gf16KernelOps kGf16Avx2Ops = {"avx2", kTableBytes, PrepareTables, Avx2MultiplyAdd,
                                    Avx2XorInto};

#else
// Not an x86 processor: the kernel is never chosen, and stands for the table.
const Gf16KernelOps kGf16Avx2Ops = kGf16TableOps;
#endif
