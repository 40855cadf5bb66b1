/*
 * Applies a set of 16-bit factors to a source region through a table of function pointers picked
 * for the processor. The constructor fixes the kernel; Prepare sorts the factors into ones, which
 * need only a XOR, and the rest, which get a product table, and drops zeros. MultiplyAdd then
 * walks those two lists, so it depends on the last Prepare and may run many times after it. The
 * index arrays, tables and scratch block are shared by both calls.
 */
#include "recovery/Gf16Multiplier.h"

#include <stdint.h>
#include <stdlib.h>

#include "platform/Platform.h"
#include "recovery/Gf16KernelOps.h"

namespace {

// Indexed by Gf16Kernel value, so the order must follow the enum.
const Gf16KernelOps* const kKernelOps[kGf16KernelCount] = {&kGf16TableOps, &kGf16Ssse3Ops,
                                                           &kGf16Avx2Ops};

// Rounds up to a multiple of 64 (100 gives 128, 128 stays), so that each table in the row starts
// on a 64-byte boundary once the first does.
size_t TableStride(const Gf16KernelOps* ops) { return (ops->tableBytes + 63) & ~(size_t)63; }

// Moves the pointer up by at most 63 bytes, which is why the allocations ask for 64 more. The
// unaligned pointer has to be kept for free.
unsigned char* AlignTo64(unsigned char* p) {
    return (unsigned char*)(((uintptr_t)p + 63) & ~(uintptr_t)63);
}

// The processor's instruction sets, asked once. __builtin_cpu_supports
// reports AVX2 only when the system also saves the 256-bit registers.
int ProcessorHas(int kernel) {
#if defined(__i386__) || defined(__x86_64__)
    static const int features = [] {
        __builtin_cpu_init();
        return (__builtin_cpu_supports("ssse3") ? 1 << kGf16KernelSsse3 : 0) |
               (__builtin_cpu_supports("avx2") ? 1 << kGf16KernelAvx2 : 0);
    }();
    return kernel == kGf16KernelTable || (features >> kernel & 1);
#else
    return kernel == kGf16KernelTable;
#endif
}

}  // namespace

// The one place that chooses a kernel by processor.
int Gf16Multiplier::BestKernel() {
    static const int best = ProcessorHas(kGf16KernelAvx2)    ? kGf16KernelAvx2
                            : ProcessorHas(kGf16KernelSsse3) ? kGf16KernelSsse3
                                                             : kGf16KernelTable;
    return best;
}

int Gf16Multiplier::KernelSupported(int kernel) {
    if (kernel < 0 || kernel >= kGf16KernelCount) return 0;
    return ProcessorHas(kernel);
}

const char* Gf16Multiplier::NameOfKernel(int kernel) {
    if (kernel < 0 || kernel >= kGf16KernelCount) return "";
    return kKernelOps[kernel]->name;
}

// kGf16KernelBest is negative, so it fails KernelSupported and falls to BestKernel like any
// unknown value. ops_ reads kernel_, which must stay declared before it.
Gf16Multiplier::Gf16Multiplier(int kernel)
    : kernel_(KernelSupported(kernel) ? kernel : BestKernel()),
      ops_(kKernelOps[kernel_]),
      count_(0),
      multiplyCount_(0),
      xorCount_(0),
      multiplyIndex_(0),
      xorIndex_(0),
      tables_(0),
      targetScratch_(0),
      scratchAllocation_(0),
      scratch_(0),
      tablesAllocation_(0),
      capacity_(0) {}

Gf16Multiplier::~Gf16Multiplier() {
    Release();
    free(scratchAllocation_);
}

const char* Gf16Multiplier::KernelName() const { return ops_->name; }

// Leaves scratchAllocation_ alone, since its size does not depend on the count. The pointers are
// zeroed so that a repeated call frees nothing twice.
void Gf16Multiplier::Release() {
    free(multiplyIndex_);
    free(xorIndex_);
    free(tablesAllocation_);
    free(targetScratch_);
    multiplyIndex_ = xorIndex_ = 0;
    tablesAllocation_ = tables_ = 0;
    targetScratch_ = 0;
    capacity_ = 0;
    count_ = multiplyCount_ = xorCount_ = 0;
}

// The arrays are kept from one Prepare to the next while the count fits
// them: a caller prepares a multiplier for every source of every stripe, and
// where the heap takes a lock shared by every thread (the Windows build
// under wine, with fifteen threads) an allocation each time cost more than
// the arithmetic.
int Gf16Multiplier::Prepare(const uint16_t* factors, int count) {
    // Cleared before any check, so a failed call leaves no factors behind.
    count_ = multiplyCount_ = xorCount_ = 0;
    if (count < 0 || (count > 0 && !factors)) {
        Release();
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (count == 0) return 1;
    size_t stride = TableStride(ops_);
    // Keeps count * stride + 64 from wrapping around size_t.
    if ((size_t)count > ((size_t)-1 - 64) / stride) {
        Release();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (count > capacity_) {
        Release();
        multiplyIndex_ = (int*)malloc(count * sizeof(int));
        xorIndex_ = (int*)malloc(count * sizeof(int));
        targetScratch_ = (unsigned char**)malloc(count * sizeof(unsigned char*));
        tablesAllocation_ = (unsigned char*)malloc(count * stride + 64);
        // Set before the allocations are checked; on failure Release puts it back to 0.
        capacity_ = count;
    }
    if (!scratchAllocation_) scratchAllocation_ = (unsigned char*)malloc(kGf16ScratchBytes + 64);
    if (!scratchAllocation_ || !multiplyIndex_ || !xorIndex_ || !targetScratch_ ||
        !tablesAllocation_) {
        Release();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    scratch_ = AlignTo64(scratchAllocation_);
    tables_ = AlignTo64(tablesAllocation_);
    // Factors {1, 0, 7} give xorIndex_ {0} and multiplyIndex_ {2}, with the table for 7 in slot 0:
    // tables are packed by multiplyCount_, not by t.
    for (int t = 0; t < count; ++t) {
        if (factors[t] == 1) {
            xorIndex_[xorCount_++] = t;
        } else if (factors[t] != 0) {
            ops_->prepare(factors[t], tables_ + multiplyCount_ * stride);
            multiplyIndex_[multiplyCount_++] = t;
        }
    }
    count_ = count;
    return 1;
}

int Gf16Multiplier::MultiplyAdd(const void* source, void* const* targets, size_t length) {
    if (length % 2 != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (length == 0) return 1;
    const unsigned char* from = (const unsigned char*)source;
    for (int i = 0; i < xorCount_; ++i) {
        ops_->xorInto(from, (unsigned char*)targets[xorIndex_[i]], length);
    }
    if (multiplyCount_ > 0) {
        // Gathers the targets in table order, so that entry i matches table i.
        for (int i = 0; i < multiplyCount_; ++i) {
            targetScratch_[i] = (unsigned char*)targets[multiplyIndex_[i]];
        }
        ops_->multiplyAdd(from, targetScratch_, multiplyCount_, tables_, TableStride(ops_), length,
                          scratch_);
    }
    return 1;
}
