#!/bin/bash
# Times whole splits against md5sum of the same file, side by side in
# alternating rounds (bench/alternate.py): kerfcut natively into 100-MiB and
# 1-MiB pieces, pinned to two processors and to one, the Windows build under
# wine with a wine server that stays up for the whole run, and the user's
# alternative of split followed by md5sum of the file and of every piece.
# Then a 1-byte split beside md5sum of the same byte, in many short rounds.
# Builds both Release binaries first and makes the data (random bytes, read
# once so that the source is in the page cache).
#
# Every row is a ratio to md5sum's wall time taken within each round, with
# the interquartile range of those ratios, beside the processor time and its
# ratio to md5sum's and the peak resident set. The table names the file
# system of the output folder and the load of the machine. Outputs are
# removed and synced to disk between runs, outside the timing.
#
# Usage: bench/bench-split.sh [--quiet] [--rounds N] [--mib N] [--no-windows] [--dir DIR]
#   --quiet       print nothing but the tables
#   --rounds N    rounds of alternating runs (default 7)
#   --mib N       source size in MiB (default 1024)
#   --no-windows  leave out the Windows build
#   --dir DIR     where the source and the output folder go (default: a new
#                 folder under $TMPDIR or /tmp); its file system is reported
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/bench/work.sh"
rounds=7
mib=1024
quiet=0
windows=1
dir=${TMPDIR:-/tmp}
while (($#)); do
    case $1 in
    --quiet) quiet=1 ;;
    --rounds) rounds=$2 && shift ;;
    --mib) mib=$2 && shift ;;
    --no-windows) windows=0 ;;
    --dir) dir=$2 && shift ;;
    *)
        echo "usage: $0 [--quiet] [--rounds N] [--mib N] [--no-windows] [--dir DIR]" >&2
        exit 2
        ;;
    esac
    shift
done

say() { ((quiet)) || echo "bench-split: $*" >&2; }

deps=native
((windows)) && deps=all
bash "$repo/scripts/install-deps.sh" "$deps" >/dev/null
[[ -x /usr/bin/time ]] || {
    echo "bench-split: /usr/bin/time is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
}

native_build=$bench_native_build
windows_build=$bench_windows_build
say "building the native Release binary in $native_build"
bench_build_native kerfcut
if ((windows)); then
    say "building the Windows Release binary in $windows_build"
    bench_build_windows kerfcut
fi

# The first two processors this script may run on.
read -r cpu1 cpu2 < <(python3 -c \
    'import os; c = sorted(os.sched_getaffinity(0)); print(c[0], c[1] if len(c) > 1 else c[0])')

bench_enter_work bench-split
say "making $mib MiB of random bytes in $work"
head -c $((mib << 20)) /dev/urandom >source.bin
printf x >one.bin
cat source.bin >/dev/null
mkdir out

kerfcut=$native_build/kerfcut
exe=$windows_build/kerfcut.exe
if ((windows)); then
    bench_start_wine_server "$exe"
fi

compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$native_build/CMakeCache.txt")
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
machine="${cpu:-$(uname -m)}; $("$compiler" --version | head -n 1)"
((windows)) && machine="$machine; $(wine --version 2>/dev/null)"

commands=(
    "md5sum F|md5sum source.bin"
    "kerfcut 100 F out (goal <= 0.90)|$kerfcut 100 source.bin out"
    "kerfcut 1 F out, 1-MiB pieces (goal <= 1.00)|$kerfcut 1 source.bin out"
    "  pinned to 2 processors (goal <= 1.10)|taskset -c $cpu1,$cpu2 $kerfcut 100 source.bin out"
    "  pinned to 1 processor (goal <= 1.50)|taskset -c $cpu1 $kerfcut 100 source.bin out"
    "split -b 100M F, md5sum F and pieces|bash -c 'split -b 100M source.bin out/p. && md5sum source.bin out/p.*'"
)
if ((windows)); then
    commands+=("kerfcut.exe 100 F out, wine (goal <= 1.20)|bash $repo/scripts/wine-run.sh --prefix $wine_prefix $exe 100 source.bin out")
fi

say "$rounds alternating rounds"
python3 "$repo/bench/alternate.py" --rounds "$rounds" --warmup 1 --out out \
    --prepare "bash -c 'rm -rf out && mkdir out && sync'" \
    --title "Whole split of $mib MiB from the page cache; $machine" "${commands[@]}"
echo "  processor time of the split: goal <= 2.3 x md5sum's; peak RSS: goal <= 4096 KiB"
((windows)) && echo "  (the wine row's processor time leaves out the wine server's)"

# A 1-byte source: the cost a small split notices, beside md5sum's process.
# Into a fresh folder before each run, so that the row shows the start-up and
# the three small files; replacing the outputs of the run before instead adds
# what the file system takes to empty them (on ext4 with discard, a
# synchronous discard of their blocks).
say "1-byte split"
python3 "$repo/bench/alternate.py" --rounds 300 --warmup 20 --out out \
    --prepare "bash -c 'rm -rf out && mkdir out'" \
    --title "1-byte split beside md5sum of the same byte (goal: within 1 ms)" \
    "md5sum one.bin|md5sum one.bin" "kerfcut 100 one.bin out (a fresh folder)|$kerfcut 100 one.bin out"
