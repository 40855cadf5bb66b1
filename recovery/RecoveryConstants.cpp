/*
 * Builds the list of slice logarithms once, then answers each lookup from it, raising 2 to the
 * logarithm for constants and coefficients.
 */
#include "recovery/RecoveryConstants.h"

#include "recovery/Gf16.h"

namespace {

// n_i for every input slice, built once on first use and kept for the process.
const uint16_t* BuildLogs() {
    uint16_t* logs = new uint16_t[kRecoveryMaxInputSlices];
    int count = 0;
    for (uint32_t n = 1; n < kGf16Order && count < kRecoveryMaxInputSlices; ++n) {
        if (n % 3 != 0 && n % 5 != 0 && n % 17 != 0 && n % 257 != 0) logs[count++] = (uint16_t)n;
    }
    return logs;
}

const uint16_t* Logs() {
    static const uint16_t* logs = BuildLogs();
    return logs;
}

}  // namespace

uint32_t RecoveryInputLog(int sliceIndex) {
    if (sliceIndex < 0 || sliceIndex >= kRecoveryMaxInputSlices) return 0;
    return Logs()[sliceIndex];
}

uint16_t RecoveryInputConstant(int sliceIndex) {
    if (sliceIndex < 0 || sliceIndex >= kRecoveryMaxInputSlices) return 0;
    return Gf16Exp(Logs()[sliceIndex]);
}

uint16_t RecoveryCoefficient(int sliceIndex, uint32_t exponent) {
    if (sliceIndex < 0 || sliceIndex >= kRecoveryMaxInputSlices) return 0;
    // Powers of 2 repeat every kGf16Order steps, so the logarithm is reduced by it. Slice 2 has
    // logarithm 4; exponent 20000 gives 80000, reduced to 14465. The product can pass 32 bits,
    // hence the 64-bit cast.
    return Gf16Exp((uint32_t)(((uint64_t)Logs()[sliceIndex] * exponent) % kGf16Order));
}
