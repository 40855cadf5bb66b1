// The SSSE3 kernel: pshufb looks up 16 products at once in the 4-bit split
// tables. This file alone is compiled with -mssse3, and it is reached only
// through kGf16Ssse3Ops once the processor is known to have SSSE3. Its loops
// are Gf16VectorKernel's, over the 16-byte layer below; it includes no
// header with inline functions that are not templates over that layer, so
// no SSSE3 code can stand in for a function that other files share.
#include "recovery/Gf16KernelLoop.h"
#include "recovery/Gf16KernelOps.h"

#if defined(__i386__) || defined(__x86_64__)
#include <tmmintrin.h>

namespace {

// The 16-byte layer of Gf16VectorKernel.
struct Ssse3 {
    typedef __m128i Vec;
    static const size_t kBytes = 16;
    static Vec Load(const void* p) { return _mm_loadu_si128((const __m128i*)p); }
    static Vec LoadAligned(const void* p) { return _mm_load_si128((const __m128i*)p); }
    static void Store(void* p, Vec v) { _mm_storeu_si128((__m128i*)p, v); }
    static void StoreAligned(void* p, Vec v) { _mm_store_si128((__m128i*)p, v); }
    static Vec Xor(Vec a, Vec b) { return _mm_xor_si128(a, b); }
    static Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
    static Vec Words(short value) { return _mm_set1_epi16(value); }
    static Vec Bytes(char value) { return _mm_set1_epi8(value); }
    static Vec PackWords(Vec a, Vec b) { return _mm_packus_epi16(a, b); }
    static Vec WordsRight4(Vec v) { return _mm_srli_epi16(v, 4); }
    static Vec WordsRight8(Vec v) { return _mm_srli_epi16(v, 8); }
    static Vec Lookup(Vec table, Vec index) { return _mm_shuffle_epi8(table, index); }
    static Vec BytesLow(Vec a, Vec b) { return _mm_unpacklo_epi8(a, b); }
    static Vec BytesHigh(Vec a, Vec b) { return _mm_unpackhi_epi8(a, b); }
};

typedef Gf16VectorKernel<Ssse3> Ssse3Kernel;

// Builds the rows in vectors: entry v of nibble j's table is the XOR of the
// factor's products by the bits of v << 4j, so each table is four masked
// broadcasts over the 16 entries (two vectors of 8), then its low and high
// bytes packed apart. The solver prepares a factor for every row it touches,
// so this is a good part of its time.
GF16_KERNEL_ENTRY void PrepareTables(uint16_t factor, unsigned char* table) {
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

}  // namespace

const Gf16KernelOps kGf16Ssse3Ops = {"ssse3", kGf16NibbleTableBytes, PrepareTables,
                                     Ssse3Kernel::MultiplyAdd, Ssse3Kernel::XorInto};

#else
// Not an x86 processor: the kernel is never chosen, and stands for the table.
const Gf16KernelOps kGf16Ssse3Ops = kGf16TableOps;
#endif
