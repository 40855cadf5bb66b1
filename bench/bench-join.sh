#!/bin/bash
# Times kerfjoin against md5sum in alternating rounds (bench/alternate.py):
# rebuilding and checking a 1 GiB split of random bytes in 100-MiB pieces
# (every byte read once, written once and digested for its piece and for the
# whole file), and checking it alone (--check), beside md5sum of the same
# 1 GiB, the one digest pass no check can avoid. Everything is read once
# before timing, so it comes from the page cache. Each row is a ratio to
# md5sum's wall time taken within each round, with its interquartile range,
# the processor time and the peak resident set; the table names the file
# system of the folder the join writes to.
#
# Usage: bench/bench-join.sh [--rounds N] [--mib N] [--dir DIR]
#   --rounds N   rounds of alternating runs (default 7)
#   --mib N      source size in MiB (default 1024)
#   --dir DIR    where the split goes (default: a new folder under $TMPDIR or /tmp)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
rounds=7
mib=1024
dir=${TMPDIR:-/tmp}
while (($#)); do
    case $1 in
    --rounds) rounds=$2 && shift ;;
    --mib) mib=$2 && shift ;;
    --dir) dir=$2 && shift ;;
    *)
        echo "usage: $0 [--rounds N] [--mib N] [--dir DIR]" >&2
        exit 2
        ;;
    esac
    shift
done

build=$repo/build/bench-native
jobs=$(nproc)
((jobs > 8)) && jobs=8
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKERFCUT_TESTS=OFF >/dev/null
cmake --build "$build" --target kerfcut kerfjoin -j"$jobs" >/dev/null

work=$(mktemp -d "$dir/bench-join.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c $((mib << 20)) /dev/urandom >source.bin
mkdir split
"$build/kerfcut" 100 source.bin split >/dev/null
cat source.bin split/* >/dev/null

compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
python3 "$repo/bench/alternate.py" --rounds "$rounds" --warmup 1 --out split \
    --prepare "bash -c 'rm -f split/source.bin split/*.tmp && sync'" \
    --title "kerfjoin on $mib MiB in 100-MiB pieces; ${cpu:-$(uname -m)}; $("$compiler" --version | head -n 1)" \
    "md5sum F|md5sum source.bin" \
    "kerfjoin (goal <= 0.90)|$build/kerfjoin split/source.bin.salvage.bat" \
    "kerfjoin --check (goal <= 0.90)|$build/kerfjoin --check split/source.bin.salvage.bat"
echo "  peak RSS: goal <= 4096 KiB"
