#!/bin/bash
# Builds the digest benchmark natively in Release and compares our digest
# paths with md5sum's chain in alternating rounds: each round runs the
# benchmark once (every path for --min-time seconds on the 4096-byte blocks
# the split engine reads) and then md5sum over a file of random bytes in the
# page cache, so that a busy moment of the machine slows both alike. The table
# gives, for each path, the median over the rounds of its cycles per byte of
# input, of its ratio to md5sum's time per byte within the same round and of
# its GB/s, with their interquartile ranges. The multi-buffer rows count the
# bytes of all lanes together (16 contexts a call, each with its own block, up
# to the named kernel), and the CRC-32 rows give each kernel the processor
# runs. Cycles are counted at the processor's nominal clock
# (cpu MHz of /proc/cpuinfo), so a boosted clock shows as fewer cycles; the
# ratios do not depend on it. md5sum's figure includes its reads from the
# page cache, a few per cent of its time.
#
# Usage: bench/bench-md5.sh [--rounds N] [--min-time S] [--other BENCH] [BUILD_DIR]
#   --rounds N     rounds (default 9)
#   --min-time S   seconds each path runs in a round (default 0.3)
#   --other BENCH  also run this kerfcut_bench_md5 (another build, such as
#                  main's) in the same rounds, to compare two chains
#   BUILD_DIR      default build/bench
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
rounds=9
min_time=0.3
other=
build=$repo/build/bench
while (($#)); do
    case $1 in
    --rounds) rounds=$2 && shift ;;
    --min-time) min_time=$2 && shift ;;
    --other) other=$2 && shift ;;
    -*)
        echo "usage: $0 [--rounds N] [--min-time S] [--other BENCH] [BUILD_DIR]" >&2
        exit 2
        ;;
    *) build=$1 ;;
    esac
    shift
done
mib=256

jobs=$(nproc)
((jobs > 8)) && jobs=8
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKERFCUT_BENCH=ON \
    -DKERFCUT_TESTS=OFF >/dev/null
cmake --build "$build" --target kerfcut_bench_md5 -j"$jobs" >/dev/null

data=$(mktemp /tmp/bench-md5.XXXXXX)
trap 'rm -f "$data"' EXIT
head -c $((mib << 20)) /dev/urandom >"$data"
cat "$data" >/dev/null

compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
mhz=$(sed -n 's/^cpu MHz[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo "Digests in cycles per byte at the nominal $mhz MHz, $rounds alternating rounds"
echo "  ${cpu:-$(uname -m)}; $("$compiler" --version | head -n 1), Release;" \
    "load average $(cut -d' ' -f1 /proc/loadavg) on $(nproc) processors"
python3 - "$rounds" "$min_time" "$mhz" "$data" "$mib" "$build/bench/kerfcut_bench_md5" "$other" <<'PY'
import csv, io, statistics, subprocess, sys, time

rounds, min_time, mhz, data, mib, bench, other = sys.argv[1:8]
rounds, mhz, size = int(rounds), float(mhz), int(mib) << 20
benches = [("", bench)] + ([("other build: ", other)] if other else [])

# Each benchmark gives the bytes of one iteration in its counter "bytes"; one
# built before it had the counter took a 4096-byte block in every path.
def ns_per_byte(binary):
    out = subprocess.run([binary, "--benchmark_format=csv", "--benchmark_min_time=" + min_time],
                         capture_output=True, text=True, check=True).stdout
    rows = csv.DictReader(io.StringIO(out[out.index("name,"):]))
    return {row["name"]: float(row["real_time"]) / float(row.get("bytes") or 4096)
            for row in rows}

def md5sum_ns_per_byte():
    start = time.perf_counter()
    subprocess.run(["md5sum", data], stdout=subprocess.DEVNULL, check=True)
    return (time.perf_counter() - start) * 1e9 / size

samples = {}
for _ in range(rounds):
    base = md5sum_ns_per_byte()
    samples.setdefault("md5sum, one digest", []).append((base, base))
    for label, binary in benches:
        for name, value in ns_per_byte(binary).items():
            samples.setdefault(label + name, []).append((value, base))

described = {
    "PlainUpdate": "MD5Update, one chain",
    "TwoPlainUpdates": "MD5Update twice per block (two chains)",
    "UpdatePair": "MD5UpdatePair, two chains in one pass",
    "Lanes/": "Md5UpdateLanes, 16 chains, kernels up to ",
    "Crc32/": "Crc32Update, ",
}
def quartiles(values):
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[1], q[2]
print("  %-52s %20s %20s %20s" % ("", "cycles/byte (IQR)", "x md5sum (IQR)", "GB/s (IQR)"))
for name, pairs in samples.items():
    label = name
    for key, text in described.items():
        if name.endswith(key):
            label = name[: -len(key)] + text
        elif key.endswith("/") and key in name:
            label = name.replace(key, text)
    # Per byte of input; a path that digests each byte twice shows twice the cycles.
    c1, c2, c3 = quartiles([v * mhz / 1000 for v, _ in pairs])
    r1, r2, r3 = quartiles([v / b for v, b in pairs])
    g1, g2, g3 = quartiles([1 / v for v, _ in pairs])
    print("  %-52s %6.2f (%.2f-%.2f) %6.3f (%.2f-%.2f) %6.2f (%.2f-%.2f)"
          % (label, c2, c1, c3, r2, r1, r3, g2, g1, g3))
PY
