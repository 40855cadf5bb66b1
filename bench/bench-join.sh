#!/bin/bash
# Times kerfjoin against md5sum in alternating rounds (bench/alternate.py) on
# a 1 GiB split of random bytes in 100-MiB pieces, everything read once
# before timing so that it comes from the page cache:
#
#   - md5sum F, the base of every ratio: the one digest pass no join avoids;
#   - the bare MD5 chain over F (bench/Md5Chain.cpp: our MD5Update on one
#     thread over the blocks a join reads), the least a check can take;
#   - kerfjoin --check, beside the chain (goal: within 2 %);
#   - kerfjoin, the durable join: every byte read once, written once,
#     digested for its piece and the whole file, flushed behind the join and
#     to the disk before the rename (goal <= 0.90 x md5sum);
#   - the same with the pieces over three folders (--pieces; goal: as from
#     one folder);
#   - -o - into /dev/null: the pieces and the whole MD5 checked first, then
#     the file streamed, each piece checked again (goal <= 1.10 x md5sum);
#   - the Windows build under wine, with a wine server that stays up for the
#     whole run (goal <= 0.95 x md5sum);
#   - another kerfjoin (--other BIN, such as main's) in the same rounds, and
#     another kerfjoin.exe under wine (--other-exe EXE), each followed by its
#     ratio to this tree's build of the same kind;
#   - what the disk takes for the same bytes: cat of the pieces into F, and
#     the same followed by a flush of F (sync F). Their difference is what
#     the flush costs on this disk; set beside the durable join's time above
#     the check's, it tells how much of the flush now runs beside the join.
#
# Each row is a ratio to md5sum's wall time taken within each round, with its
# interquartile range, the processor time and the peak resident set (goal
# <= 16 MiB); the ratios of chosen pairs follow the table. The table names
# the file system of the folder the join writes to and the machine's load.
# Outputs are removed and the disk synced between runs, outside the timing.
#
# Usage: bench/bench-join.sh [--rounds N] [--mib N] [--no-windows | --windows]
#                            [--other BIN] [--other-exe EXE] [--dir DIR]
#   --rounds N       rounds of alternating runs (default 7)
#   --mib N          source size in MiB (default 1024)
#   --no-windows     leave out the Windows build
#   --windows        the Windows build alone beside md5sum (and --other-exe):
#                    none of the native rows
#   --other BIN      also time this kerfjoin (another build) on the same split
#   --other-exe EXE  also time this kerfjoin.exe (another Windows build) under
#                    wine on the same split
#   --dir DIR        where the split goes (default: a new folder under $TMPDIR or /tmp)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/bench/work.sh"
rounds=7
mib=1024
windows=1
native=1
other=
other_exe=
dir=${TMPDIR:-/tmp}
while (($#)); do
    case $1 in
    --rounds) rounds=$2 && shift ;;
    --mib) mib=$2 && shift ;;
    --no-windows) windows=0 ;;
    --windows) windows=1 native=0 ;;
    --other) other=$(realpath "$2") && shift ;;
    --other-exe) other_exe=$(realpath "$2") && shift ;;
    --dir) dir=$2 && shift ;;
    *)
        echo "usage: $0 [--rounds N] [--mib N] [--no-windows | --windows] [--other BIN] [--other-exe EXE] [--dir DIR]" >&2
        exit 2
        ;;
    esac
    shift
done

build=$bench_native_build
windows_build=$bench_windows_build
bench_build_native kerfcut kerfjoin kerfcut_md5_chain
if ((windows)); then bench_build_windows kerfjoin; fi

bench_enter_work bench-join
head -c $((mib << 20)) /dev/urandom >source.bin
mkdir split three three/a three/b three/c
"$build/kerfcut" 100 source.bin split >/dev/null
# The same split over three folders, as from three media: the script and no
# piece in its own folder, the pieces and their checksum files in turn in
# a, b and c (hard links: the same bytes in the page cache).
ln split/source.bin.salvage.bat three/
folders=(a b c)
n=0
for piece in split/source.bin.[0-9]*.div; do
    ln "$piece" "$piece.md5" "three/${folders[n % 3]}/"
    n=$((n + 1))
done
cat source.bin split/* >/dev/null

exe=$windows_build/kerfjoin.exe
if ((windows)); then
    bench_start_wine_server "$exe" --version
fi

compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
machine="${cpu:-$(uname -m)}; $("$compiler" --version | head -n 1)"
((windows)) && machine="$machine; $(wine --version 2>/dev/null)"

kerfjoin=$build/kerfjoin
wine_run="bash $repo/scripts/wine-run.sh --prefix $wine_prefix"
# The rows, and the ratios of chosen pairs (counted from 1 in their order).
commands=("md5sum F|md5sum source.bin")
ratios=()
if ((native)); then
    commands+=(
        "MD5 chain alone (Md5Chain.cpp)|$build/bench/kerfcut_md5_chain source.bin"
        "kerfjoin --check|$kerfjoin --check split/source.bin.salvage.bat"
        "kerfjoin (durable; goal <= 0.90)|$kerfjoin split/source.bin.salvage.bat"
        "kerfjoin --pieces over 3 folders|$kerfjoin -p three/a -p three/b -p three/c three/source.bin.salvage.bat"
        "kerfjoin -o - >/dev/null (goal <= 1.10)|$kerfjoin -o - split/source.bin.salvage.bat"
        "cat pieces > F|bash -c 'cat split/*.div >split/source.bin'"
        "cat pieces > F; sync F|bash -c 'cat split/*.div >split/source.bin && sync split/source.bin'"
    )
    ratios+=(--ratio 3/2 --ratio 5/4)
fi
if ((windows)); then
    commands+=("kerfjoin.exe, wine (goal <= 0.95)|$wine_run $exe split/source.bin.salvage.bat")
    exe_row=${#commands[@]}
    if [[ -n $other_exe ]]; then
        commands+=("other kerfjoin.exe, wine|$wine_run $other_exe split/source.bin.salvage.bat")
        ratios+=(--ratio "${#commands[@]}/$exe_row")
    fi
fi
if ((native)) && [[ -n $other ]]; then
    commands+=("other kerfjoin, durable|$other split/source.bin.salvage.bat")
    ratios+=(--ratio "${#commands[@]}/4")
fi

python3 "$repo/bench/alternate.py" --rounds "$rounds" --warmup 1 --out split \
    --prepare "bash -c 'rm -f split/source.bin split/*.tmp three/source.bin three/*.tmp && sync'" \
    --title "kerfjoin on $mib MiB in 100-MiB pieces; $machine" \
    "${ratios[@]}" "${commands[@]}"
echo "  peak RSS: goal <= 16384 KiB"
echo "  load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
