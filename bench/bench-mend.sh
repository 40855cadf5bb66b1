#!/bin/bash
# Times the mending join and --repair in alternating rounds
# (bench/alternate.py) on a 1 GiB split of random bytes in 100-MiB pieces,
# everything in the page cache, with the first piece lost:
#
#   1. the mending join with a kerfjoin --protect 1 set beside the plain join
#      of the same split with every piece there (goal: <= 1.25 x), and the
#      same mending join to standard output (-o -, into /dev/null);
#   2. kerfjoin --repair of the lost piece from that set, and from a set that
#      par2 made (-s1048576 -c100), beside md5sum of the 1 GiB file (goal:
#      <= 0.60 x for the first);
#   3. with the par2 set: par2 repair beside kerfjoin --repair and the
#      mending join (goal: kerfjoin >= 10 x faster).
#
# Each table is a ratio to its first command within each round, with its
# interquartile range, the processor time and the peak resident set; the
# load average before and after each table is printed, since the machine
# may be shared.
#
# Usage: bench/bench-mend.sh [--rounds N] [--mib N] [--dir DIR]
#   --rounds N   rounds of alternating runs (default 5)
#   --mib N      source size in MiB (default 1024)
#   --dir DIR    where the splits go (default: a new folder under $TMPDIR or /tmp)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/bench/work.sh"
rounds=5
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
command -v par2 >/dev/null || { echo "$0: needs Debian's par2 (apt-get install par2)" >&2; exit 2; }

build=$bench_native_build
bench_build_native kerfcut kerfjoin
kerfjoin=$build/kerfjoin

bench_enter_work bench-mend
head -c $((mib << 20)) /dev/urandom >source.bin
mkdir whole
"$build/kerfcut" 100 source.bin whole >/dev/null
# The same pieces, linked: "lost" with a set of kerfjoin's and "foreign"
# with one of par2's, the first piece gone from both.
for folder in lost foreign; do
    mkdir "$folder"
    ln whole/* "$folder"/
done
"$kerfjoin" --protect 1 lost/source.bin.salvage.bat >/dev/null
(cd foreign && par2 create -q -q -s1048576 -c100 source.bin.par2 ./*.div)
first=source.bin.001.div
rm lost/$first foreign/$first
cat source.bin whole/* lost/*.par2 foreign/*.par2 >/dev/null

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
clean="bash -c 'rm -f whole/source.bin lost/source.bin foreign/source.bin lost/$first foreign/$first foreign/$first.1 && sync'"
table() {
    local title=$1
    shift
    echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
    python3 "$repo/bench/alternate.py" --rounds "$rounds" --warmup 1 --out lost \
        --prepare "$clean" --title "$title" "$@"
    echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo
}
table "the mending join, $mib MiB in 100-MiB pieces, the first lost, --protect 1; $(nproc) processors; ${cpu:-$(uname -m)}" \
    "plain join|$kerfjoin whole/source.bin.salvage.bat" \
    "mending join|$kerfjoin lost/source.bin.salvage.bat" \
    "mending join -o -|bash -c '$kerfjoin -o - lost/source.bin.salvage.bat >/dev/null'"
table "--repair of the first piece beside md5sum of the file" \
    "md5sum F|md5sum source.bin" \
    "--repair (--protect 1 set)|$kerfjoin --repair lost/source.bin.salvage.bat" \
    "--repair (par2 -s1048576 -c100 set)|$kerfjoin --repair foreign/source.bin.salvage.bat"
table "a par2 -s1048576 -c100 set: par2 repair beside kerfjoin" \
    "par2 repair|par2 repair -q -q foreign/source.bin.par2" \
    "kerfjoin --repair|$kerfjoin --repair foreign/source.bin.salvage.bat" \
    "mending join|$kerfjoin foreign/source.bin.salvage.bat"
echo "goals: the mending join <= 1.25 x the plain join; --repair <= 0.60 x md5sum;"
echo "kerfjoin >= 10 x faster than par2 repair with the par2 set"
