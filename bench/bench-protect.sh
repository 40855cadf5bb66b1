#!/bin/bash
# Times kerfjoin --protect 1 against md5sum and par2 in alternating rounds
# (bench/alternate.py): a recovery set for a 1 GiB split of random bytes in
# 100-MiB pieces (every piece read once, hashed for itself and for its 8
# slices, and applied to 8 recovery slices; the index and one volume written
# and put on the disk with their renames), beside md5sum of the same 1 GiB,
# and par2 create with the same slices and redundancy (-s13107200 -c8), with
# its default threads and with one, and with 1 MiB slices and 100 recovery
# slices (-s1048576 -c100). Everything is read once before timing, so it
# comes from the page cache. Each table is a ratio to md5sum's wall time
# within each round, with its interquartile range, the processor time and
# the peak resident set; the load average before and after each table is
# printed, since the machine may be shared.
#
# The first table runs on every processor, the second on two (taskset), the
# third the Windows build under wine (with --windows) beside the native md5sum.
#
# Usage: bench/bench-protect.sh [--rounds N] [--mib N] [--dir DIR] [--windows]
#                                [--other BIN] [--other-exe EXE]
#   --rounds N      rounds of alternating runs (default 5)
#   --mib N         source size in MiB (default 1024)
#   --dir DIR       where the split goes (default: a new folder under $TMPDIR or /tmp)
#   --windows       also time the Windows Release build of kerfjoin.exe under wine
#   --other BIN     also time another kerfjoin (another build, such as main's)
#                   in the same rounds, in the tables of every processor and of two
#   --other-exe EXE the same for the Windows table: another kerfjoin.exe
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/bench/work.sh"
rounds=5
mib=1024
dir=${TMPDIR:-/tmp}
windows=0
other=
other_exe=
while (($#)); do
    case $1 in
    --rounds) rounds=$2 && shift ;;
    --mib) mib=$2 && shift ;;
    --dir) dir=$2 && shift ;;
    --windows) windows=1 ;;
    --other) other=$(realpath "$2") && shift ;;
    --other-exe) other_exe=$(realpath "$2") && shift ;;
    *)
        echo "usage: $0 [--rounds N] [--mib N] [--dir DIR] [--windows] [--other BIN] [--other-exe EXE]" >&2
        exit 2
        ;;
    esac
    shift
done
command -v par2 >/dev/null || { echo "$0: needs Debian's par2 (apt-get install par2)" >&2; exit 2; }

build=$bench_native_build
bench_build_native kerfcut kerfjoin
if ((windows)); then bench_build_windows kerfjoin; fi

bench_enter_work bench-protect
head -c $((mib << 20)) /dev/urandom >source.bin
mkdir split
"$build/kerfcut" 100 source.bin split >/dev/null
cat source.bin split/* >/dev/null

compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
script=split/source.bin.salvage.bat
clean="bash -c 'rm -f split/*.par2 && sync'"
par2=(par2 create -q -q)
table() {
    local title=$1
    shift
    echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
    python3 "$repo/bench/alternate.py" --rounds "$rounds" --warmup 1 --out split \
        --prepare "$clean" --title "$title" "$@"
    echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo
}
# The commands of one table, each under the prefix given (a taskset or
# nothing); par2 with 100 slices of 1 MiB only on every processor, where it
# takes half a minute a run (on two, two minutes).
commands() {
    local prefix=$1
    echo "md5sum F|$prefix md5sum source.bin"
    echo "kerfjoin --protect 1|$prefix $build/kerfjoin --protect 1 $script"
    [[ -z $other ]] || echo "other kerfjoin --protect 1|$prefix $other --protect 1 $script"
    echo "par2 -s13107200 -c8|$prefix ${par2[*]} -s13107200 -c8 split/p.par2 $(echo split/*.div)"
    echo "par2 -s13107200 -c8 -t1|$prefix ${par2[*]} -s13107200 -c8 -t1 split/p.par2 $(echo split/*.div)"
    [[ -n $prefix ]] || echo "par2 -s1048576 -c100|${par2[*]} -s1048576 -c100 split/p.par2 $(echo split/*.div)"
}

mapfile -t all < <(commands "")
table "kerfjoin --protect 1 on $mib MiB in 100-MiB pieces, $(nproc) processors; ${cpu:-$(uname -m)}; $("$compiler" --version | head -n 1)" "${all[@]}"
mapfile -t two < <(commands "taskset -c 0,1")
table "the same on 2 processors (taskset -c 0,1)" "${two[@]}"
if ((windows)); then
    exe=$bench_windows_build/kerfjoin.exe
    wine=(bash "$repo/scripts/wine-run.sh" --prefix "$wine_prefix")
    bench_start_wine_server "$exe" --version
    rows=("md5sum F|md5sum source.bin"
        "kerfjoin.exe --protect 1 (wine)|${wine[*]} $exe --protect 1 $script")
    [[ -z $other_exe ]] ||
        rows+=("other kerfjoin.exe --protect 1 (wine)|${wine[*]} $other_exe --protect 1 $script")
    table "the Windows build under wine beside native md5sum, $(nproc) processors" "${rows[@]}"
fi
echo "goals: kerfjoin <= 0.35 x md5sum on every processor, <= 0.90 x on 2, the exe under wine"
echo "<= 0.60 x; >= 15 x faster than the faster par2 -s13107200 -c8 on every processor, >= 10 x on 2"
