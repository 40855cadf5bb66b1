// Eight and sixteen MD5 chains in the 32-bit lanes of AVX2 registers,
// compiled with -mavx2. Nothing here is called unless the processor has AVX2.
#include "digest/Md5LanesKernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "digest/Md5LanesLoop.h"

namespace {

typedef uint32_t Words8 __attribute__((vector_size(32)));

// Sixteen lanes as two vectors of eight, whose steps interleave: a step of
// one vector waits for the step before it, six operations in a row, so
// eight chains leave most of the processor's vector units idle, and sixteen
// take little more time.
typedef Md5Steps::Twice<Words8> Words16;

// Words 8j to 8j + 7 of the eight lanes' blocks, as eight rows of an 8 × 8
// matrix, transposed into one vector for each word, store(k, vector) for
// k = 0..7: pairs of rows interleave by words, then by pairs of words, and
// the 128-bit halves of rows four apart are exchanged last.
template <class Store>
inline void LoadHalf(Store store, const unsigned char* const* p, size_t offset) {
    __m256i r[8];
    for (int i = 0; i < 8; i++) {
        r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p[i] + offset));
    }
    __m256i t[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
        t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
    }
    // u[0..3]: words 0-3 (low half) and 4-7 (high half) of lanes 0-3;
    // u[4..7]: the same of lanes 4-7.
    __m256i u[8];
    for (int i = 0; i < 8; i += 4) {
        u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
        u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
        u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
        u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
    for (int k = 0; k < 4; k++) {
        store(k, (Words8)_mm256_permute2x128_si256(u[k], u[k + 4], 0x20));
        store(k + 4, (Words8)_mm256_permute2x128_si256(u[k], u[k + 4], 0x31));
    }
}

}  // namespace

// force_align_arg_pointer: a 32-bit caller may arrive with the stack aligned
// to 4 bytes only, and the vector spills need 32.
__attribute__((force_align_arg_pointer)) void Md5TransformLanesAvx2(
    uint32_t* const* states, const unsigned char* const* inputs, size_t blocks) {
    const unsigned char* p[8];
    for (int i = 0; i < 8; i++) p[i] = inputs[i];
    Md5Lanes::TransformLanes<Words8, 8>(states, blocks, [&p](Words8* x, size_t offset) {
        LoadHalf([x](int k, Words8 words) { x[k] = words; }, p, offset);
        LoadHalf([x](int k, Words8 words) { x[k + 8] = words; }, p, offset + 32);
    });
}

__attribute__((force_align_arg_pointer)) void Md5TransformLanesAvx2Twice(
    uint32_t* const* states, const unsigned char* const* inputs, size_t blocks) {
    const unsigned char* p[16];
    for (int i = 0; i < 16; i++) p[i] = inputs[i];
    Md5Lanes::TransformLanes<Words16, 16>(states, blocks, [&p](Words16* x, size_t offset) {
        LoadHalf([x](int k, Words8 words) { x[k].one = words; }, p, offset);
        LoadHalf([x](int k, Words8 words) { x[k + 8].one = words; }, p, offset + 32);
        LoadHalf([x](int k, Words8 words) { x[k].two = words; }, p + 8, offset);
        LoadHalf([x](int k, Words8 words) { x[k + 8].two = words; }, p + 8, offset + 32);
    });
}

#endif
