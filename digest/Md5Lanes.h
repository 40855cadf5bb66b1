#ifndef KERFCUT_DIGEST_MD5LANES_H
#define KERFCUT_DIGEST_MD5LANES_H

#include "digest/Md5.h"

// Appends length bytes to each of count independent messages, inputs[i] to
// contexts[i]: exactly the effect of MD5Update(contexts[i], inputs[i],
// length) for every i, and every context is left byte for byte as those
// calls leave it. The count contexts must be distinct; the inputs may be
// anywhere, the same bytes included, and count may be anything from 0 up.
//
// Whole blocks of many contexts are transformed side by side, one chain in
// each 32-bit lane of a vector: 16 lanes in two interleaved vectors or 8 in
// one with AVX2, 4 with SSE2, or two chains interleaved where the processor
// has neither; the kernels are
// chosen once, on the first call. A context with bytes already waiting in
// its buffer completes that block on its own first, so its lane may run one
// block short of the others and take its last block on its own too. Safe to
// call from any thread, for contexts no other thread is using.
void Md5UpdateLanes(MD5_CTX* const* contexts, const unsigned char* const* inputs, int count,
                    unsigned int length);

// The most contexts one transform of this processor's widest kernel takes
// side by side (16 with AVX2, 4 with SSE2 alone): a caller that groups its
// chains in multiples of it leaves no lane idle.
int Md5LanesWidest();

#endif
