#ifndef KERFCUT_DIGEST_MD5LANESLOOP_H
#define KERFCUT_DIGEST_MD5LANESLOOP_H

// The loop of a multi-buffer MD5 kernel, for each kernel file to instantiate
// with its own vector type; include it from those files alone, which are
// compiled with their instruction set's flags.

#include <stddef.h>
#include <stdint.h>

#include "digest/Md5Steps.h"

namespace Md5Lanes {

// Word i of a GCC vector; a kernel whose V is not one gives its own
// GetLane and SetLane beside V, which the loop finds by V's namespace.
template <class V>
inline uint32_t GetLane(const V& x, int i) {
    return x[i];
}
template <class V>
inline void SetLane(V& x, int i, uint32_t word) {
    x[i] = word;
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
        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    for (int i = 0; i < kWidth; i++) {
        states[i][0] = GetLane(a, i);
        states[i][1] = GetLane(b, i);
        states[i][2] = GetLane(c, i);
        states[i][3] = GetLane(d, i);
    }
    // The message words may be confidential data; leave none on the stack.
    volatile V* words = x;
    for (int k = 0; k < 16; k++) words[k] = V{};
}

}  // namespace Md5Lanes

#endif
