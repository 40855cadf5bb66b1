// Bytes of input per second through the digest, on the 4096-byte blocks the
// split engine reads. Every byte of a split goes to two contexts (the whole
// file and the piece), so the figures to compare are TwoPlainUpdates (what a
// block costs with two MD5Update calls) and UpdatePair (one paired call).
#include <benchmark/benchmark.h>

#include <vector>

#include "digest/Md5.h"
#include "digest/Md5Pair.h"

namespace {

const unsigned kBlock = 4096;

std::vector<unsigned char> Block() {
    std::vector<unsigned char> block(kBlock);
    unsigned x = 1;
    for (unsigned char& byte : block) {
        x = x * 1664525u + 1013904223u;
        byte = (unsigned char)(x >> 24);
    }
    return block;
}

void PlainUpdate(benchmark::State& state) {
    std::vector<unsigned char> block = Block();
    MD5_CTX context;
    MD5Init(&context);
    for (auto _ : state) {
        MD5Update(&context, block.data(), kBlock);
        benchmark::DoNotOptimize(context.state);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kBlock);
}

// One block a round into two contexts, as the split feeds the whole file's
// and the piece's; update(whole, piece, block) is the path measured.
template <typename Update>
void IntoTwoContexts(benchmark::State& state, Update update) {
    std::vector<unsigned char> block = Block();
    MD5_CTX whole, piece;
    MD5Init(&whole);
    MD5Init(&piece);
    for (auto _ : state) {
        update(&whole, &piece, block.data());
        benchmark::DoNotOptimize(whole.state);
        benchmark::DoNotOptimize(piece.state);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kBlock);
}

void TwoPlainUpdates(benchmark::State& state) {
    IntoTwoContexts(state, [](MD5_CTX* whole, MD5_CTX* piece, const unsigned char* block) {
        MD5Update(whole, block, kBlock);
        MD5Update(piece, block, kBlock);
    });
}

void UpdatePair(benchmark::State& state) {
    IntoTwoContexts(state, [](MD5_CTX* whole, MD5_CTX* piece, const unsigned char* block) {
        MD5UpdatePair(whole, piece, block, kBlock);
    });
}

}  // namespace

BENCHMARK(PlainUpdate);
BENCHMARK(TwoPlainUpdates);
BENCHMARK(UpdatePair);

BENCHMARK_MAIN();
