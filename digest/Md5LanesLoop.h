#ifndef KERFCUT_DIGEST_MD5LANESLOOP_H
#define KERFCUT_DIGEST_MD5LANESLOOP_H

// The loop of a multi-buffer MD5 kernel, for each kernel file to instantiate
// with its own vector type; include it from those files alone, which are
// compiled with their instruction set's flags.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "digest/Md5Steps.h"

namespace Md5Lanes {

// Word i of a GCC vector, or of two of them side by side (the first's
// words, then the second's).
template <class V>
inline uint32_t GetLane(const V& x, int i) {
    return x[i];
}
template <class V>
inline void SetLane(V& x, int i, uint32_t word) {
    x[i] = word;
}
template <class V>
inline uint32_t GetLane(const Md5Steps::Twice<V>& x, int i) {
    const int half = static_cast<int>(sizeof(V) / 4);
    return i < half ? x.one[i] : x.two[i - half];
}
template <class V>
inline void SetLane(Md5Steps::Twice<V>& x, int i, uint32_t word) {
    const int half = static_cast<int>(sizeof(V) / 4);
    if (i < half) {
        x.one[i] = word;
    } else {
        x.two[i - half] = word;
    }
}

// Runs the schedule of Md5Steps on V, a GCC vector of kWidth 32-bit words,
// one chain in each: states[i] over the blocks of lane i. load(x, offset)
// sets x[k] to message word k of every lane's block at that offset. The
// chaining values stay in vector registers through the run of blocks.
template <class V, int kWidth, class Load>
__attribute__((always_inline)) inline void TransformLanes(uint32_t* const* states, size_t blocks,
                                                          Load load) {
    V a, b, c, d;
    for (int i = 0; i < kWidth; i++) {
        SetLane(a, i, states[i][0]);
        SetLane(b, i, states[i][1]);
        SetLane(c, i, states[i][2]);
        SetLane(d, i, states[i][3]);
    }
    V x[16];
    for (size_t block = 0; block < blocks; block++) {
        load(x, block * 64);
        const V a0 = a, b0 = b, c0 = c, d0 = d;
        Md5Steps::Rounds(a, b, c, d, x);
        a = a + a0;
        b = b + b0;
        c = c + c0;
        d = d + d0;
    }
    for (int i = 0; i < kWidth; i++) {
        states[i][0] = GetLane(a, i);
        states[i][1] = GetLane(b, i);
        states[i][2] = GetLane(c, i);
        states[i][3] = GetLane(d, i);
    }
    // The message words may be confidential data; leave none on the stack.
    // The empty statement that may read all memory keeps the clearing from
    // being dropped as a store nobody reads.
    memset(x, 0, sizeof x);
    __asm__ __volatile__("" : : "r"(x) : "memory");
}

}  // namespace Md5Lanes

#endif
