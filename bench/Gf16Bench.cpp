// Throughput of the GF(2^16) region kernels: one source region multiplied
// and added into 8 targets (a stripe of recovery slices being made) and into
// 1 target, for every kernel the processor has, and the plain XOR of the
// factor 1. A plain program with no benchmark library, so that the same
// source builds natively and as the 32-bit Windows exe (run under wine).
//
// Each round runs every case for --seconds; rounds alternate the cases, so a
// busy moment of the machine slows them alike, and the table gives the median
// and the interquartile range over the rounds of:
//   - GB/s of source: source bytes per second, whatever the target count;
//   - GB/s multiplied: source bytes times targets per second, the rate of
//     multiply-adds, the figure to compare between target counts.
// With --csv, one line per case and round instead, for bench/bench-gf16.sh.
// With --solve, the seconds RecoveryMatrix::Solve takes instead, median over
// the rounds: k lost slices with k consecutive exponents (the closed form) and
// with k even ones (the elimination).
//
// Usage: kerfcut_bench_gf16 [--rounds N] [--seconds S] [--bytes B] [--csv | --solve]
//   --bytes B   the region's length (default 32768: a block of a slice)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "recovery/Gf16Multiplier.h"
#include "recovery/RecoveryConstants.h"
#include "recovery/RecoveryMatrix.h"

namespace {

struct Case {
    int kernel;
    int targets;
    bool plainXor;  // every factor 1
    std::string name;
    std::vector<double> sourceRates;  // bytes per second
};

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Source bytes per second of repeated MultiplyAdd calls over seconds.
double Run(Gf16Multiplier& multiplier, const unsigned char* source, void* const* targets,
           size_t bytes, double seconds) {
    long long calls = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double elapsed = 0;
    do {
        for (int i = 0; i < 64; ++i) multiplier.MultiplyAdd(source, targets, bytes);
        calls += 64;
        elapsed = Seconds(start);
    } while (elapsed < seconds);
    return (double)calls * bytes / elapsed;
}

void Quartiles(std::vector<double> values, double q[3]) {
    std::sort(values.begin(), values.end());
    for (int i = 0; i < 3; ++i) {
        double position = (values.size() - 1) * (i + 1) / 4.0;
        size_t low = (size_t)position;
        size_t high = low + 1 < values.size() ? low + 1 : low;
        q[i] = values[low] + (values[high] - values[low]) * (position - low);
    }
}

// The seconds of one solve for k lost slices spread over the inputs, with
// the exponents first, first + step, ...
double SolveSeconds(int k, uint32_t step) {
    std::vector<int> lost;
    std::vector<uint32_t> exponents;
    for (int j = 0; j < k; ++j) {
        lost.push_back(j * 7 % kRecoveryMaxInputSlices);
        exponents.push_back((uint32_t)j * step);
    }
    RecoveryMatrix matrix;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    int solved = matrix.Solve(lost.data(), k, exponents.data(), k);
    double seconds = Seconds(start);
    return solved ? seconds : -1;
}

int Solves(int rounds) {
    struct SolveCase {
        int k;
        uint32_t step;
    };
    const SolveCase kCases[] = {{256, 1}, {1024, 1}, {4096, 1}, {256, 2}, {1024, 2}, {4096, 2}};
    printf("RecoveryMatrix::Solve, one thread, median of %d rounds\n", rounds);
    for (const SolveCase& c : kCases) {
        std::vector<double> times;
        for (int round = 0; round < rounds; ++round) times.push_back(SolveSeconds(c.k, c.step));
        double q[3];
        Quartiles(times, q);
        printf("  %4d lost, %-28s %8.3f s (%.3f-%.3f)\n", c.k,
               c.step == 1 ? "consecutive exponents:" : "even exponents (elimination):", q[1], q[0],
               q[2]);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 9;
    double seconds = 0.2;
    size_t bytes = 32768;
    bool csv = false, solve = false;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--rounds") && i + 1 < argc) {
            rounds = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = atof(argv[++i]);
        } else if (!strcmp(argv[i], "--bytes") && i + 1 < argc) {
            bytes = (size_t)atol(argv[++i]) & ~(size_t)1;
        } else if (!strcmp(argv[i], "--csv")) {
            csv = true;
        } else if (!strcmp(argv[i], "--solve")) {
            solve = true;
        } else {
            fprintf(stderr, "usage: %s [--rounds N] [--seconds S] [--bytes B] [--csv]\n", argv[0]);
            return 2;
        }
    }
    if (rounds < 1 || bytes == 0) return 2;
    if (solve) return Solves(rounds);

    std::vector<Case> cases;
    for (int kernel = 0; kernel < kGf16KernelCount; ++kernel) {
        if (!Gf16Multiplier::KernelSupported(kernel)) continue;
        const char* name = Gf16Multiplier::NameOfKernel(kernel);
        cases.push_back({kernel, 8, false, std::string(name) + ", 8 targets", {}});
        cases.push_back({kernel, 1, false, std::string(name) + ", 1 target", {}});
    }
    int best = Gf16Multiplier::BestKernel();
    cases.push_back(
        {best,
         8,
         true,
         std::string("xor (factor 1), ") + Gf16Multiplier::NameOfKernel(best) + ", 8 targets",
         {}});

    // 64-byte aligned regions, as the recovery data's callers give them.
    std::vector<unsigned char> memory(9 * bytes + 64);
    unsigned char* base = memory.data() + (64 - (uintptr_t)memory.data() % 64) % 64;
    for (size_t i = 0; i < 9 * bytes; ++i) base[i] = (unsigned char)(i * 2654435761u >> 13);
    void* targets[8];
    for (int t = 0; t < 8; ++t) targets[t] = base + (t + 1) * bytes;

    for (int round = 0; round < rounds; ++round) {
        for (Case& c : cases) {
            uint16_t factors[8];
            for (int t = 0; t < 8; ++t) {
                factors[t] = c.plainXor ? 1 : RecoveryCoefficient(5, (uint32_t)t + 1);
            }
            Gf16Multiplier multiplier(c.kernel);
            multiplier.Prepare(factors, c.targets);
            double rate = Run(multiplier, base, targets, bytes, seconds);
            c.sourceRates.push_back(rate);
            if (csv) printf("%s,%d,%.4f\n", c.name.c_str(), c.targets, rate / 1e9);
        }
    }
    if (csv) return 0;
    printf("GF(2^16) region multiply-add, %u-byte regions, one thread, %d rounds of %.2f s\n",
           (unsigned)bytes, rounds, seconds);
    printf("  %-32s %24s %24s\n", "", "GB/s of source (IQR)", "GB/s multiplied (IQR)");
    for (const Case& c : cases) {
        double q[3];
        Quartiles(c.sourceRates, q);
        printf("  %-32s %8.2f (%5.2f-%5.2f) %10.2f (%5.2f-%5.2f)\n", c.name.c_str(), q[1] / 1e9,
               q[0] / 1e9, q[2] / 1e9, q[1] * c.targets / 1e9, q[0] * c.targets / 1e9,
               q[2] * c.targets / 1e9);
    }
    return 0;
}
