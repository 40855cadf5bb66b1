#ifndef KERFCUT_DIGEST_MD5LANESKERNELS_H
#define KERFCUT_DIGEST_MD5LANESKERNELS_H

#include <stddef.h>
#include <stdint.h>

#include "digest/Md5.h"

// The kernels behind Md5UpdateLanes, for the tests, which hold each to
// MD5Update, and for the benchmark, which times each.

// Advances width chains over blocks 64-byte blocks each: states[i] over the
// blocks that start at inputs[i]. Exactly MD5Transform on each block in turn.
typedef void (*Md5LanesFunction)(uint32_t* const* states, const unsigned char* const* inputs,
                                 size_t blocks);

struct Md5LanesKernel {
    const char* name;
    int width;
    Md5LanesFunction transform;
};

// One chain at a time, with MD5Transform: any processor.
void Md5TransformLanesPlain(uint32_t* const* states, const unsigned char* const* inputs,
                            size_t blocks);
// 2 chains interleaved, with MD5TransformPair: any processor.
void Md5TransformLanesPair(uint32_t* const* states, const unsigned char* const* inputs,
                           size_t blocks);
// 4 chains in the lanes of SSE2 registers; x86 processors that have SSE2.
void Md5TransformLanesSse2(uint32_t* const* states, const unsigned char* const* inputs,
                           size_t blocks);
// 8 chains in the lanes of AVX2 registers; x86 processors that have AVX2.
void Md5TransformLanesAvx2(uint32_t* const* states, const unsigned char* const* inputs,
                           size_t blocks);
// 16 chains in the lanes of two AVX2 registers, their steps interleaved.
void Md5TransformLanesAvx2Twice(uint32_t* const* states, const unsigned char* const* inputs,
                                size_t blocks);

// Points kernels at the kernels this processor can run, narrowest first (the
// plain one, of width 1) and widest last; returns their number (at least 1).
int Md5LanesKernels(const Md5LanesKernel** kernels);

// Md5UpdateLanes with the first `kernels` kernels of that list alone (from 1
// up to their number): groups of the widest of them, and the contexts left
// over in groups of narrower ones.
void Md5UpdateLanesWith(int kernels, MD5_CTX* const* contexts, const unsigned char* const* inputs,
                        int count, unsigned int length);

#endif
