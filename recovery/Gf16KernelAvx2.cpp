// The AVX2 kernel: vpshufb looks up 32 products at once in the 4-bit split
// tables. This file alone is compiled with -mavx2, and it is reached only
// through kGf16Avx2Ops once the processor (and the system) is known to run
// AVX2. Its loops are Gf16VectorKernel's, over the 32-byte layer below; it
// includes no header with inline functions that are not templates over that
// layer, so no AVX2 code can stand in for a function other files share.
#include "recovery/Gf16KernelLoop.h"
#include "recovery/Gf16KernelOps.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

namespace {

// The 32-byte layer of Gf16VectorKernel.
struct Avx2 {
    typedef __m256i Vec;
    static const size_t kBytes = 32;
    static Vec Load(const void* p) { return _mm256_loadu_si256((const __m256i*)p); }
    static Vec LoadAligned(const void* p) { return _mm256_load_si256((const __m256i*)p); }
    static void Store(void* p, Vec v) { _mm256_storeu_si256((__m256i*)p, v); }
    static void StoreAligned(void* p, Vec v) { _mm256_store_si256((__m256i*)p, v); }
    static Vec Xor(Vec a, Vec b) { return _mm256_xor_si256(a, b); }
    static Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
    static Vec Words(short value) { return _mm256_set1_epi16(value); }
    static Vec Bytes(char value) { return _mm256_set1_epi8(value); }
    static Vec PackWords(Vec a, Vec b) { return _mm256_packus_epi16(a, b); }
    static Vec WordsRight4(Vec v) { return _mm256_srli_epi16(v, 4); }
    static Vec WordsRight8(Vec v) { return _mm256_srli_epi16(v, 8); }
    static Vec Lookup(Vec table, Vec index) { return _mm256_shuffle_epi8(table, index); }
    static Vec BytesLow(Vec a, Vec b) { return _mm256_unpacklo_epi8(a, b); }
    static Vec BytesHigh(Vec a, Vec b) { return _mm256_unpackhi_epi8(a, b); }
};

typedef Gf16VectorKernel<Avx2> Avx2Kernel;

// The AVX2 tables: the 4-bit split tables' eight 16-byte rows, each twice,
// so that a row is one 32-byte load (Gf16VectorKernel reads rows kBytes apart).
const unsigned kTableBytes = 2 * kGf16NibbleTableBytes;

// Builds the rows in vectors: entry v of nibble j's table is the XOR of the
// factor's products by the bits of v << 4j, so each table is four masked
// broadcasts; then the low and high bytes are packed apart and each 16-byte
// row is set in both lanes. The solver prepares a factor for every row it
// touches, so this is a good part of its time.
GF16_KERNEL_ENTRY void PrepareTables(uint16_t factor, unsigned char* table) {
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

}  // namespace

const Gf16KernelOps kGf16Avx2Ops = {"avx2", kTableBytes, PrepareTables, Avx2Kernel::MultiplyAdd,
                                    Avx2Kernel::XorInto};

#else
// Not an x86 processor: the kernel is never chosen, and stands for the table.
const Gf16KernelOps kGf16Avx2Ops = kGf16TableOps;
#endif
