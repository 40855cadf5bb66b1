#!/bin/bash
# Checks the split of a source larger than 4 GiB into pieces of 2 GiB with the
# native build and with the 32-bit Windows build under wine, and, for the
# Windows build, the restore with the script in wine's cmd: every piece digest,
# the whole-file digest and the rebuilt file are compared with md5sum's; then a
# recovery set (--protect 1) for a split of two 2 GiB pieces, which par2 must
# verify and repair a deleted piece from. The
# source is a sparse file, but its pieces and the rebuilt file are not, so it
# needs about 8.5 GiB of free room in the temporary folder ($TMPDIR, else
# /tmp) while it runs, and refuses to start with less. Takes a minute or two;
# not part of the test run.
#
# Usage: scripts/check-large-file.sh      (after the native and windows builds)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/large-file.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

need_kib=$((17 << 19)) # 8.5 GiB
have_kib=$(df -Pk . | awk 'NR == 2 { print $4 }')
echo "check-large-file: working in $work; needs 8.5 GiB, $((have_kib >> 20)) GiB free"
if ((have_kib < need_kib)); then
    echo "check-large-file: not enough room; set TMPDIR to a folder with 8.5 GiB free" >&2
    exit 1
fi

truncate -s $(((4 << 30) + (5 << 20))) big.bin
printf 'end' >>big.bin
read -r whole _ < <(md5sum big.bin)
failures=0

check() {
    local build=$1
    local n=0
    for piece in big.bin.0*.div; do
        n=$((n + 1))
        read -r want _ < <(md5sum "$piece")
        read -r got _ < <(tail -n 1 "$piece.md5")
        [[ $want == "$got" ]] || { echo "$build: $piece digest $got, md5sum $want"; failures=$((failures + 1)); }
    done
    recorded=$(tr -d '\r' <big.bin.salvage.bat | LC_ALL=C sed -n 's/.*MD5: //p')
    [[ $recorded == "$whole" ]] || { echo "$build: script records $recorded, md5sum $whole"; failures=$((failures + 1)); }
    [[ $n == 3 ]] || { echo "$build: $n pieces instead of 3"; failures=$((failures + 1)); }
    echo "$build: $n pieces of $(stat -c %s big.bin.0*.div | tr '\n' ' ')checked"
}

"$repo/build/native/kerfcut" 2048 big.bin >/dev/null
check native
rm -f big.bin.0* big.bin.salvage.bat

wine=(bash "$repo/scripts/wine-run.sh" --prefix "$repo/build/windows/wineprefix")
"${wine[@]}" "$repo/build/windows/kerfcut.exe" 2048 big.bin >/dev/null
check windows
mv big.bin original.bin
"${wine[@]}" cmd /c big.bin.salvage.bat >/dev/null
read -r rebuilt _ < <(md5sum big.bin)
[[ $rebuilt == "$whole" ]] || { echo "windows: rebuilt file $rebuilt, source $whole"; failures=$((failures + 1)); }
echo "windows: restore with cmd rebuilt $(stat -c %s big.bin) bytes"

# A recovery set for a split of 2 GiB pieces from the 32-bit build, whose
# recovery data (2 GiB) does not fit in its memory: it makes passes over
# sub-ranges of the slices. par2 must accept the set and rebuild a piece from
# it. The split is that of a sparse 4 GiB file; its pieces are not sparse.
rm -f big.bin big.bin.0* big.bin.salvage.bat original.bin
truncate -s $((4 << 30)) zeros.bin
"$repo/build/native/kerfcut" 2048 zeros.bin >/dev/null
rm zeros.bin
"${wine[@]}" "$repo/build/windows/kerfjoin.exe" --protect 1 zeros.bin.salvage.bat >protect.txt ||
    { cat protect.txt; echo "windows: --protect 1 failed"; failures=$((failures + 1)); }
tail -n 3 protect.txt
par2 verify -q zeros.bin.par2 >/dev/null || { echo "par2 verify refused the set"; failures=$((failures + 1)); }
read -r want _ < <(tail -n 1 zeros.bin.002.div.md5)
rm zeros.bin.002.div
par2 repair -q zeros.bin.par2 >/dev/null || { echo "par2 repair failed"; failures=$((failures + 1)); }
read -r got _ < <(md5sum zeros.bin.002.div)
[[ $got == "$want" ]] || { echo "repaired piece $got, recorded $want"; failures=$((failures + 1)); }
echo "windows: --protect 1 on two 2 GiB pieces; par2 verified the set and rebuilt a deleted piece"
rm -f zeros.bin* protect.txt
# The native build on the same pieces, for its peak memory.
truncate -s $((4 << 30)) zeros.bin
"$repo/build/native/kerfcut" 2048 zeros.bin >/dev/null
rm zeros.bin
rss=$(/usr/bin/time -f %M "$repo/build/native/kerfjoin" --protect 1 zeros.bin.salvage.bat 2>&1 >/dev/null | tail -n 1)
echo "native: --protect 1 on two 2 GiB pieces, peak RSS $rss KiB (goal <= 262144)"
((rss <= 262144)) || { echo "native: peak RSS $rss KiB over 256 MiB"; failures=$((failures + 1)); }

((failures == 0)) && echo "all digests agree with md5sum"
((failures == 0))
