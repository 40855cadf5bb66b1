#!/bin/bash
# Builds the MD5 benchmark natively in Release and prints, in one table, the
# throughput of our digest paths on 4096-byte blocks beside md5sum's over the
# same amount of data on this machine. All figures are MiB of input per second.
#
# Usage: scripts/bench-md5.sh [BUILD_DIR]     (default: build/bench)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/bench}
mib=512

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKERFCUT_BENCH=ON \
    -DKERFCUT_TESTS=OFF >/dev/null
cmake --build "$build" --target kerfcut_bench_md5 -j"$(nproc)" >/dev/null

# Median of five repetitions; bytes_per_second is the sixth CSV column.
csv=$("$build/bench/kerfcut_bench_md5" --benchmark_format=csv --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null)
ours() {
    echo "$csv" | awk -F, -v name="\"$1_median\"" '$1 == name { printf "%.0f", $6 / 1048576 }'
}

# md5sum over a file of random bytes read once before timing, so that it
# comes from the page cache and the figure is the digest's, not the disk's.
data=$(mktemp /tmp/bench-md5.XXXXXX)
trap 'rm -f "$data" "$data.csv"' EXIT
head -c $((mib << 20)) /dev/urandom >"$data"
cat "$data" >/dev/null
if command -v hyperfine >/dev/null; then
    hyperfine --shell=none --warmup 1 --runs 5 --export-csv "$data.csv" \
        "md5sum $data" >/dev/null 2>&1
    seconds=$(awk -F, 'NR == 2 { print $4 }' "$data.csv")  # median
    how="hyperfine, median of 5 runs"
else
    start=$(date +%s.%N)
    md5sum "$data" >/dev/null
    seconds=$(echo "$(date +%s.%N) - $start" | bc -l)
    how="one timed run"
fi
md5sum_rate=$(awk -v s="$seconds" -v m="$mib" 'BEGIN { printf "%.0f", m / s }')

compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo "MD5 throughput in MiB/s of input, 4096-byte blocks"
echo "  ${cpu:-$(uname -m)}; $("$compiler" --version | head -n 1), Release"
printf '  %-62s %6s\n' \
    "MD5Update, one context" "$(ours PlainUpdate)" \
    "MD5Update twice per block (whole file + piece)" "$(ours TwoPlainUpdates)" \
    "MD5UpdatePair, both contexts in one pass" "$(ours UpdatePair)" \
    "md5sum, one digest of $mib MiB ($how)" "$md5sum_rate"
