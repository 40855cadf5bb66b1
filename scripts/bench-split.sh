#!/bin/bash
# Times a whole split on this machine: kerfcut cutting a 1 GiB file of random
# bytes into 256 MiB pieces (every byte read once, written once and digested
# twice), beside the two costs it cannot avoid, md5sum of the file and a plain
# copy of it. The file is read once before timing, so it comes from the page
# cache. Needs hyperfine.
#
# Usage: scripts/bench-split.sh [BUILD_DIR]     (default: build/bench)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/bench}
mib=1024

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKERFCUT_TESTS=OFF >/dev/null
cmake --build "$build" --target kerfcut -j"$(nproc)" >/dev/null

work=$(mktemp -d /tmp/bench-split.XXXXXX)
trap 'rm -rf "$work"' EXIT
head -c $((mib << 20)) /dev/urandom >"$work/source.bin"
cat "$work/source.bin" >/dev/null

cd "$work"
hyperfine --shell=bash --warmup 1 --runs 5 --export-csv times.csv \
    --prepare 'rm -f source.bin.* copy.bin; sync' \
    -n kerfcut "$build/kerfcut 256 source.bin >/dev/null" \
    -n md5sum 'md5sum source.bin >/dev/null' \
    -n copy 'cp source.bin copy.bin' >/dev/null

echo "Whole split of $mib MiB, median of 5 runs (MiB/s of source)"
awk -F, -v m="$mib" 'NR > 1 { printf "  %-10s %6.2f s  %6.0f MiB/s\n", $1, $4, m / $4 }' times.csv
