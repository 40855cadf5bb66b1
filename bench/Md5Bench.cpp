// Bytes of input per second through the digests, on the 4096-byte blocks the
// split engine reads. Every byte of a split goes to two contexts (the whole
// file and the piece), so the figures to compare are TwoPlainUpdates (what a
// block costs with two MD5Update calls) and UpdatePair (one paired call).
// Lanes/KERNEL gives the multi-buffer update's bytes of all lanes together,
// 16 contexts with a block each per call, up to that kernel; Crc32/KERNEL
// each CRC-32 kernel's. Every benchmark reports the bytes it takes per
// iteration in its counter "bytes".
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "digest/Crc32Kernels.h"
#include "digest/Md5.h"
#include "digest/Md5Lanes.h"
#include "digest/Md5LanesKernels.h"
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
    state.counters["bytes"] = kBlock;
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
    state.counters["bytes"] = kBlock;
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

// Eight contexts, each taking its own block a call, as a recovery set's
// slices are hashed side by side; the first `kernels` kernels alone.
void Lanes(benchmark::State& state, int kernels) {
    const int kContexts = 16;
    std::vector<unsigned char> blocks;
    for (int i = 0; i < kContexts; i++) {
        std::vector<unsigned char> block = Block();
        block[0] = (unsigned char)i;
        blocks.insert(blocks.end(), block.begin(), block.end());
    }
    MD5_CTX contexts[kContexts];
    MD5_CTX* pointers[kContexts];
    const unsigned char* inputs[kContexts];
    for (int i = 0; i < kContexts; i++) {
        MD5Init(&contexts[i]);
        pointers[i] = &contexts[i];
        inputs[i] = blocks.data() + i * kBlock;
    }
    for (auto _ : state) {
        Md5UpdateLanesWith(kernels, pointers, inputs, kContexts, kBlock);
        benchmark::DoNotOptimize(contexts);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kContexts * kBlock);
    state.counters["bytes"] = kContexts * kBlock;
}

void Crc32(benchmark::State& state, Crc32Function update) {
    std::vector<unsigned char> block = Block();
    uint32_t crc = 0;
    for (auto _ : state) {
        crc = update(crc, block.data(), kBlock);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kBlock);
    state.counters["bytes"] = kBlock;
}

}  // namespace

BENCHMARK(PlainUpdate);
BENCHMARK(TwoPlainUpdates);
BENCHMARK(UpdatePair);

// The kernels are known only at run time, from the processor.
int main(int argc, char** argv) {
    const Md5LanesKernel* lanes;
    const int laneKernels = Md5LanesKernels(&lanes);
    for (int k = 1; k <= laneKernels; k++) {
        benchmark::RegisterBenchmark((std::string("Lanes/") + lanes[k - 1].name).c_str(), Lanes, k);
    }
    const Crc32Kernel* crcs;
    const int crcKernels = Crc32Kernels(&crcs);
    for (int k = 0; k < crcKernels; k++) {
        benchmark::RegisterBenchmark((std::string("Crc32/") + crcs[k].name).c_str(), Crc32,
                                     crcs[k].update);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
