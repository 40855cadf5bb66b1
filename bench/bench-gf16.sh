#!/bin/bash
# Builds the GF(2^16) kernel benchmark natively and as the 32-bit Windows exe
# (both Release) and runs them side by side in alternating rounds: each round
# runs the native program once and then the exe under wine, every kernel for
# --seconds, so that a busy moment of the machine slows both alike. The table
# gives, for each kernel and build, the median over the rounds and the
# interquartile range of GB/s of source (source bytes per second) and of GB/s
# multiplied (source bytes times targets), one processor, for one source
# applied to 8 targets and to 1. Then the native solve times of
# RecoveryMatrix (kerfcut_bench_gf16 --solve), median of 3 rounds.
#
# Usage: bench/bench-gf16.sh [--rounds N] [--seconds S] [--bytes B] [--native-only]
#   --bytes B       the region's length (default 32768)
#   --native-only   no Windows build and no wine
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
rounds=9
seconds=0.2
bytes=32768
windows=1
while (($#)); do
    case $1 in
    --rounds) rounds=$2 && shift ;;
    --seconds) seconds=$2 && shift ;;
    --bytes) bytes=$2 && shift ;;
    --native-only) windows=0 ;;
    *)
        echo "usage: $0 [--rounds N] [--seconds S] [--bytes B] [--native-only]" >&2
        exit 2
        ;;
    esac
    shift
done

jobs=$(nproc)
((jobs > 4)) && jobs=4
cmake -S "$repo" -B "$repo/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKERFCUT_BENCH=ON \
    -DKERFCUT_TESTS=OFF >/dev/null
cmake --build "$repo/build/bench" --target kerfcut_bench_gf16 -j"$jobs" >/dev/null
programs=("native|$repo/build/bench/bench/kerfcut_bench_gf16")
if ((windows)); then
    cmake -S "$repo" -B "$repo/build/bench-windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-i686.cmake" -DKERFCUT_BENCH=ON \
        -DKERFCUT_TESTS=OFF >/dev/null
    cmake --build "$repo/build/bench-windows" --target kerfcut_bench_gf16 -j"$jobs" >/dev/null
    programs+=("i686 exe under wine|bash $repo/scripts/wine-run.sh \
--prefix $repo/build/bench-windows/wineprefix $repo/build/bench-windows/bench/kerfcut_bench_gf16.exe")
fi

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo "GF(2^16) region multiply-add, $bytes-byte regions, one thread, $rounds alternating rounds"
echo "  ${cpu:-$(uname -m)}; load average $(cut -d' ' -f1 /proc/loadavg) on $(nproc) processors"
python3 - "$rounds" "$seconds" "$bytes" "${programs[@]}" <<'PY'
import shlex, statistics, subprocess, sys

rounds, seconds, size = int(sys.argv[1]), sys.argv[2], sys.argv[3]
programs = [p.split("|", 1) for p in sys.argv[4:]]
samples = {}
for _ in range(rounds):
    for label, command in programs:
        out = subprocess.run(shlex.split(command) + ["--rounds", "1", "--seconds", seconds,
                                                      "--bytes", size, "--csv"],
                             capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            name, targets, rate = line.rsplit(",", 2)
            samples.setdefault((label, name, int(targets)), []).append(float(rate))

def quartiles(values):
    if len(values) == 1:
        return values * 3
    return statistics.quantiles(values, n=4, method="inclusive")

print("  %-22s %-32s %22s %22s" % ("build", "kernel", "GB/s of source (IQR)",
                                   "GB/s multiplied (IQR)"))
for (label, name, targets), rates in samples.items():
    q1, q2, q3 = quartiles(rates)
    print("  %-22s %-32s %7.2f (%5.2f-%5.2f) %8.2f (%5.2f-%5.2f)"
          % (label, name, q2, q1, q3, q2 * targets, q1 * targets, q3 * targets))
PY
bash -c "$repo/build/bench/bench/kerfcut_bench_gf16 --solve --rounds 3"
