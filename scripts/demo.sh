#!/bin/bash
# Builds kerfcut and shows it at work on a real file:
#
#   bash scripts/demo.sh             the native build
#   bash scripts/demo.sh --windows   the Windows build under wine, restored by
#                                    running its batch script in wine's cmd
#   bash scripts/demo.sh --keep      leave the demo folder behind
#
# It makes a 3 MiB file of random bytes in a fresh temporary folder, cuts it
# into 1 MiB pieces, lists what the split left, checks every piece against its
# checksum file with md5sum -c, joins a copy of the pieces as the restore script
# says and checks the joined file against the digest the script records, and
# ends by checking and rebuilding the file with kerfjoin.
#
# It builds the commands alone, without the tests, and as root first installs
# what that needs (scripts/install-deps.sh): natively g++, CMake and make (the
# preset "command"); with --windows mingw-w64, Ninja and wine.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
repo=$PWD

windows=0 keep=0
for option in "$@"; do
    case $option in
    --windows) windows=1 ;;
    --keep) keep=1 ;;
    *)
        echo "usage: $0 [--windows] [--keep]" >&2
        exit 2
        ;;
    esac
done

# The command writes code page 932; show it in the terminal's UTF-8.
show() { iconv -f CP932 -t UTF-8 "$@" 2>/dev/null || cat "$@"; }

if ((windows)); then
    build=build/demo-windows
    bash scripts/install-deps.sh windows-demo
    echo "== building (windows, without tests, in $build)"
    cmake --preset windows -B "$build" -DKERFCUT_TESTS=OFF >/dev/null
    kerfcut() { bash "$repo/scripts/wine-run.sh" "$repo/$build/kerfcut.exe" "$@"; }
    kerfjoin() { bash "$repo/scripts/wine-run.sh" "$repo/$build/kerfjoin.exe" "$@"; }
else
    build=build/command
    bash scripts/install-deps.sh command
    echo "== building (cmake --preset command, in $build)"
    if [[ -f $build/CMakeCache.txt ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Unix Makefiles' "$build/CMakeCache.txt"; then
        cmake --preset command --fresh >/dev/null
    else
        cmake --preset command >/dev/null
    fi
    kerfcut() { "$repo/$build/kerfcut" "$@"; }
    kerfjoin() { "$repo/$build/kerfjoin" "$@"; }
fi
cmake --build "$build" --parallel --target kerfcut kerfjoin >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/kerfcut-demo.XXXXXX")
if ((keep)); then
    trap 'echo; echo "demo folder: $work"' EXIT
else
    trap 'rm -rf "$work"' EXIT
fi
cd "$work"
head -c $((3 * 1024 * 1024)) /dev/urandom >sample.bin

echo
echo "== kerfcut 1 sample.bin"
kerfcut 1 sample.bin | show

echo
echo "== the files"
ls -l

echo
echo "== sample.bin.001.div.md5"
show sample.bin.001.div.md5
echo "== sample.bin.salvage.bat"
show sample.bin.salvage.bat | tr -d '\r'

echo
echo "== each piece against its checksum file (md5sum -c)"
for checksums in sample.bin.*.div.md5; do
    tail -n 1 "$checksums" | md5sum -c
done

echo
echo "== restoring a copy of the pieces with the restore script alone"
script=sample.bin.salvage.bat
recorded=$(sed -n 2p "$script" | tr -d '\r' | grep -o '[0-9a-f]\{32\}$')
mkdir pieces restored
mv sample.bin.*.div sample.bin.*.div.md5 "$script" pieces/
cp pieces/sample.bin.*.div "pieces/$script" restored/
(
    cd restored
    if ((windows)); then
        bash "$repo/scripts/wine-run.sh" cmd /c "$script" >/dev/null
    else
        # The script's one COPY /B line, "a"+"b" "target", done with cat.
        line=$(grep -a '^COPY /B ' "$script" | tr -d '\r')
        line=${line#COPY /B }
        target=${line##* }
        IFS=+ read -ra pieces <<<"${line% *}"
        cat "${pieces[@]//\"/}" >"${target//\"/}"
    fi
    echo "$recorded  sample.bin" | md5sum -c
    cmp sample.bin ../sample.bin && echo "sample.bin: the same bytes as the original"
)

echo
echo "== kerfjoin --check pieces/$script"
kerfjoin --check "pieces/$script"
echo
echo "== kerfjoin pieces/$script"
kerfjoin "pieces/$script"
cmp pieces/sample.bin sample.bin && echo "pieces/sample.bin: the same bytes as the original"
