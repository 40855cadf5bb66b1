#!/bin/bash
# Times kerfjoin on this machine: rebuilding and checking a 1 GiB split of
# random bytes in 256 MiB pieces (every byte read once, written once and
# digested twice, for its piece and for the whole file), and checking it alone
# (--check), beside md5sum of the same 1 GiB, the one digest pass no check can
# avoid. Everything is read once before timing, so it comes from the page
# cache. Runs alternate (hyperfine) because the machine is shared and noisy;
# the figures to compare are the ratios. Then the peak resident memory of each
# kerfjoin run. The goals: at most md5sum's time, under 4 MiB. Needs hyperfine
# and, for the memory, GNU time.
#
# Usage: bench/bench-join.sh [BUILD_DIR]     (default: build/bench-native, as bench-split.sh)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/bench-native}
mib=1024

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKERFCUT_TESTS=OFF >/dev/null
cmake --build "$build" --target kerfcut kerfjoin -j"$(nproc)" >/dev/null

work=$(mktemp -d /tmp/bench-join.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c $((mib << 20)) /dev/urandom >source.bin
mkdir split
"$build/kerfcut" 256 source.bin split >/dev/null
cat source.bin split/* >/dev/null

join="$build/kerfjoin split/source.bin.salvage.bat"
hyperfine --shell=bash --warmup 1 --runs 7 --export-csv times.csv \
    --prepare 'rm -f split/source.bin split/*.tmp' \
    -n join "$join >/dev/null" \
    -n check "$build/kerfjoin --check split/source.bin.salvage.bat >/dev/null" \
    -n md5sum 'md5sum source.bin >/dev/null' >/dev/null

echo "kerfjoin on $mib MiB in 256 MiB pieces, median of 7 alternating runs"
awk -F, -v m="$mib" '
    NR > 1 { name[NR] = $1; t[NR] = $4; if ($1 == "md5sum") base = $4 }
    END {
        for (i = 2; i <= NR; ++i)
            printf "  %-8s %6.2f s  %6.0f MiB/s  %5.2f x md5sum\n", name[i], t[i], m / t[i], t[i] / base
    }' times.csv

# Peak resident set of a command, in KiB, as GNU time reports it.
peak_rss() {
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}
rm -f split/source.bin
if [[ -x /usr/bin/time ]]; then
    echo "peak resident memory"
    echo "  join     $(peak_rss $join) KiB"
    echo "  check    $(peak_rss "$build/kerfjoin" --check split/source.bin.salvage.bat) KiB"
    echo "  md5sum   $(peak_rss md5sum source.bin) KiB"
else
    echo "peak resident memory: needs GNU time (/usr/bin/time, Debian package time)"
fi
