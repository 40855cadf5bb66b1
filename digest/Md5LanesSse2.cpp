// Four MD5 chains in the 32-bit lanes of SSE2 registers, compiled with
// -msse2. Nothing here is called unless the processor has SSE2.
#include "digest/Md5LanesKernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <emmintrin.h>

#include "digest/Md5LanesLoop.h"

namespace {

typedef uint32_t Words4 __attribute__((vector_size(16)));

// Words 4j to 4j + 3 of the four lanes' blocks, as four rows of a 4 × 4
// matrix, transposed into one vector for each word.
inline void LoadQuarter(Words4* x, const unsigned char* const* p, size_t offset) {
    const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[0] + offset));
    const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[1] + offset));
    const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[2] + offset));
    const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[3] + offset));
    const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpackhi_epi32(r0, r1);
    const __m128i t2 = _mm_unpacklo_epi32(r2, r3), t3 = _mm_unpackhi_epi32(r2, r3);
    x[0] = (Words4)_mm_unpacklo_epi64(t0, t2);
    x[1] = (Words4)_mm_unpackhi_epi64(t0, t2);
    x[2] = (Words4)_mm_unpacklo_epi64(t1, t3);
    x[3] = (Words4)_mm_unpackhi_epi64(t1, t3);
}

}  // namespace

// force_align_arg_pointer: a 32-bit caller may arrive with the stack aligned
// to 4 bytes only, and the vector spills need 16.
__attribute__((force_align_arg_pointer)) void Md5TransformLanesSse2(
    uint32_t* const* states, const unsigned char* const* inputs, size_t blocks) {
    const unsigned char* p[4] = {inputs[0], inputs[1], inputs[2], inputs[3]};
    Md5Lanes::TransformLanes<Words4, 4>(states, blocks, [&p](Words4* x, size_t offset) {
        for (int j = 0; j < 4; j++) LoadQuarter(x + 4 * j, p, offset + 16 * j);
    });
}

#endif
