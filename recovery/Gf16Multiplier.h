#ifndef KERFCUT_RECOVERY_GF16MULTIPLIER_H
#define KERFCUT_RECOVERY_GF16MULTIPLIER_H

#include <stddef.h>
#include <stdint.h>

struct Gf16KernelOps;

// The kernels that multiply regions. kGf16KernelBest is the fastest one the
// processor has, chosen once per process; the others force one, for tests and
// benchmarks. Every kernel gives the same bytes.
enum Gf16Kernel {
    kGf16KernelBest = -1,
    // Portable: two 256-entry tables of products per factor, one word at a time.
    kGf16KernelTable = 0,
    // SSSE3: pshufb on 4-bit split tables, 16 words at a time.
    kGf16KernelSsse3 = 1,
    // AVX2: the same on 32 words at a time.
    kGf16KernelAvx2 = 2,
    kGf16KernelCount = 3
};

// The hot path of the recovery data: one source region multiplied by a set of
// factors and added into as many target regions,
//
//     targets[t][w] ^= factors[t] * source[w]
//
// for every 16-bit little-endian word w of the region and every target t. The
// factors' tables are prepared once (Prepare) and reused for every region the
// set of factors applies to, stripe after stripe. The source is split into its
// nibble planes once per block of it, and the planes applied to every target
// while the block and the targets' matching blocks stay in cache. A factor of
// 1 takes a plain XOR, a factor of 0 leaves its target alone.
//
// Regions: length is in bytes and must be even; source and targets may have
// any alignment; the source must not overlap a target, and targets must not
// overlap one another. The vector kernels run over the whole 64-byte units of
// a region (32-byte units for SSSE3) and the rest, of any even length, through
// the portable path, so callers that want full speed use lengths that are
// multiples of 64 on 64-byte aligned buffers (then no load or store crosses a
// cache line).
//
// A multiplier keeps its tables and a scratch block of nibble planes on the
// heap, never on the stack; one thread at a time uses it (give each thread
// its own). It is not copyable. On 32-bit Windows the kernels realign their
// own stack frames, so they may be called from a thread entry point or a
// callback whose stack is only 4-byte aligned.
class Gf16Multiplier {
public:
    // kernel: one of Gf16Kernel. One the processor lacks, or an unknown
    // value, gives the best kernel instead (Kernel() tells which runs).
    explicit Gf16Multiplier(int kernel = kGf16KernelBest);
    ~Gf16Multiplier();

    // Takes count factors (count >= 0) for the next MultiplyAdd calls, in
    // place of any earlier ones; factors may be any values. Returns 1; 0 with
    // ERROR_INVALID_PARAMETER for a negative count (or a null factors with a
    // positive one), or ERROR_NOT_ENOUGH_MEMORY, and then the multiplier holds
    // no factors (MultiplyAdd does nothing until the next Prepare).
    int Prepare(const uint16_t* factors, int count);
    // The number of factors prepared.
    int Count() const { return count_; }

    // For each of the Count() targets and each word of the length bytes:
    // targets[t][w] ^= factors[t] * source[w]. Returns 1; 0 with
    // ERROR_INVALID_PARAMETER, and nothing changed, for an odd length.
    int MultiplyAdd(const void* source, void* const* targets, size_t length);

    // The kernel this multiplier runs, and its name ("table", "ssse3", "avx2").
    int Kernel() const { return kernel_; }
    const char* KernelName() const;

    // Whether this processor (and system) can run the kernel: 1 or 0.
    static int KernelSupported(int kernel);
    // The kernel that kGf16KernelBest stands for on this processor.
    static int BestKernel();
    // The name of a kernel; "" for an unknown value.
    static const char* NameOfKernel(int kernel);

private:
    Gf16Multiplier(const Gf16Multiplier&) = delete;
    Gf16Multiplier& operator=(const Gf16Multiplier&) = delete;
    void Release();

    int kernel_;
    const Gf16KernelOps* ops_;
    int count_;
    // Of the count_ targets: those that take the kernel (multiplyCount_, with
    // their tables side by side in tables_) and those that take a XOR.
    int multiplyCount_;
    int xorCount_;
    int* multiplyIndex_;
    int* xorIndex_;
    unsigned char* tables_;
    unsigned char** targetScratch_;
    // One block of nibble planes for the vector kernels, 64-byte aligned
    // inside its allocation.
    unsigned char* scratchAllocation_;
    unsigned char* scratch_;
    unsigned char* tablesAllocation_;
    // The count the arrays above have room for (0: none allocated).
    int capacity_;
};

#endif
