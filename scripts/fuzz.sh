#!/bin/bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs them side by side for a number of
# seconds:
#
#   bash scripts/fuzz.sh         a short run of 30 seconds
#   bash scripts/fuzz.sh 600     ten minutes
#
# The targets, each in tests/fuzz/ with its seed folder:
#   FormLoadFuzzer.cpp          the string and buffer loaders against the two
#                               byte forms (corpus/)
#   RestoreScriptFuzzer.cpp     the restore script's reader against its writer
#                               (restore-script-corpus/)
#   PieceChecksumFileFuzzer.cpp the piece checksum file's reader against its
#                               writer (checksum-file-corpus/)
#   RecoverySetReaderFuzzer.cpp the recovery set's reader on any bytes, and
#                               against its writer (recovery-set-corpus/)
# Each starts from its seed files, which it never writes; the inputs it finds
# on the way are kept in the build directory's corpus/NAME/ and reused by the
# next run. A finding is saved in the build directory's artifacts/ and makes
# the script exit non-zero.
#
# The build directory is build/fuzz, or $FUZZ_BUILD_DIR when set; with
# FUZZ_WERROR=1 compiler warnings are errors.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
repo=$PWD

seconds=${1:-30}
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds < 1)); then
    echo "usage: $0 [SECONDS]" >&2
    exit 2
fi

build=${FUZZ_BUILD_DIR:-$repo/build/fuzz}
mkdir -p "$build/artifacts"

cxx=clang++
command -v "$cxx" >/dev/null || cxx=clang++-14

# The target's name, its source and its seed folder in tests/fuzz/.
targets=(
    "form_load_fuzzer FormLoadFuzzer.cpp corpus"
    "restore_script_fuzzer RestoreScriptFuzzer.cpp restore-script-corpus"
    "piece_checksum_file_fuzzer PieceChecksumFileFuzzer.cpp checksum-file-corpus"
    "recovery_set_reader_fuzzer RecoverySetReaderFuzzer.cpp recovery-set-corpus"
)

# The library sources, compiled once and linked into every target. The build emits
# the Japanese texts as code page 932 with GCC's -fexec-charset=CP932, which
# clang lacks; clang compiles copies instead whose string literals hold the
# same bytes as escapes (scripts/cp932-literals.py). Every source whose copy,
# or a header copy, differs from the original is compiled by g++ both ways, and
# the two objects must be the same bytes, so the fuzzed readers compare
# against the texts kerfcut writes.
sources=("$repo"/app/*.cpp "$repo"/core/*.cpp "$repo"/digest/*.cpp "$repo"/media/*.cpp
    "$repo"/platform/*.cpp "$repo"/recovery/*.cpp)
headers=("$repo"/app/*.h "$repo"/core/*.h "$repo"/digest/*.h "$repo"/media/*.h "$repo"/platform/*.h
    "$repo"/recovery/*.h)
copies=$build/cp932-sources
mapfile -t changed < <(python3 "$repo/scripts/cp932-literals.py" "$repo" "$copies" \
    "${sources[@]}" "${headers[@]}")
checked=()
for copy in "${changed[@]}"; do
    [[ $copy == *.cpp ]] && checked+=("${copy#"$copies"/}")
    [[ $copy == *.h ]] && checked=("${sources[@]#"$repo"/}") && break
done
mkdir -p "$build/cp932-check"
# The options CMakeLists.txt gives one source of its own (an instruction set's
# kernel, -mpclmul, -mavx2), read from there: the source's path under the
# repository in, the options out, separated by blanks.
options_of() {
    sed -n "s|.*set_source_files_properties($1 PROPERTIES COMPILE_OPTIONS \"\([^\"]*\)\").*|\1|p" \
        "$repo/CMakeLists.txt" | tr ';' ' '
}
check_copy() {
    local object=$build/cp932-check/${1//\//_}
    local options
    read -r -a options <<<"$(options_of "$1")"
    (cd "$repo" && g++ -std=c++17 -O0 -g0 -finput-charset=UTF-8 -fexec-charset=CP932 \
        "${options[@]}" -I"$repo" -c "$1" -o "$object.original.o") &&
        (cd "$copies" && g++ -std=c++17 -O0 -g0 "${options[@]}" -I"$copies" -I"$repo" -c "$1" \
            -o "$object.copy.o") ||
        return 1
    if ! cmp -s "$object.original.o" "$object.copy.o"; then
        echo "fuzz.sh: $1: the escaped copy does not compile to the same bytes" >&2
        return 1
    fi
}
export -f options_of check_copy
export build copies repo
((${#checked[@]} == 0)) || printf '%s\n' "${checked[@]}" | xargs -P 8 -I{} bash -c 'check_copy {}'

# The library's copies are compiled once, each with its own options, and
# linked into every target.
werror=()
[[ ${FUZZ_WERROR-} == 1 ]] && werror=(-Werror)
flags=(-std=c++17 -g -O1 -Wall -Wextra "${werror[@]}" -I"$copies" -I"$repo"
    -fno-sanitize-recover=all -fno-omit-frame-pointer)
mkdir -p "$build/objects"
compile_copy() {
    local options
    read -r -a options <<<"$(options_of "$1")"
    "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link,address,undefined "${options[@]}" \
        -c "$copies/$1" -o "$build/objects/${1//\//_}.o"
}
export -f compile_copy
export cxx flags_text="${flags[*]}"
echo "fuzz.sh: compiling the library with $cxx"
printf '%s\n' "${sources[@]#"$repo"/}" |
    xargs -P 8 -I{} bash -c 'read -r -a flags <<<"$flags_text"; compile_copy {}' || exit 1
objects=()
for source in "${sources[@]}"; do
    relative=${source#"$repo"/}
    objects+=("$build/objects/${relative//\//_}.o")
done

for target in "${targets[@]}"; do
    read -r name source corpus <<<"$target"
    echo "fuzz.sh: building $build/$name with $cxx"
    "$cxx" "${flags[@]}" -fsanitize=fuzzer,address,undefined \
        "$repo/tests/fuzz/$source" "${objects[@]}" -o "$build/$name" &
done
failed=0
for target in "${targets[@]}"; do wait -n || failed=1; done
((failed == 0)) || exit 1

# Inputs up to 32 KiB reach the third chunk of a string (after 256 + 25600
# bytes; the seed string-26000 starts there), several chunks of a buffer and
# a restore script of three COPY /B lines. No single allocation may reach
# 4 MiB: a count far beyond the bytes given must cost at most one chunk.
echo "fuzz.sh: running for $seconds s"
for target in "${targets[@]}"; do
    read -r name source corpus <<<"$target"
    mkdir -p "$build/corpus/$name"
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
        "$build/$name" \
        -max_total_time="$seconds" -max_len=32768 -malloc_limit_mb=4 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" \
        "$build/corpus/$name" "$repo/tests/fuzz/$corpus" >"$build/$name.log" 2>&1 &
done
failed=0
for target in "${targets[@]}"; do wait -n || failed=1; done
# The statistics of each run, and the whole log of one that found something.
for target in "${targets[@]}"; do
    read -r name source corpus <<<"$target"
    echo "fuzz.sh: $name"
    if grep -q '^stat::' "$build/$name.log" && ! grep -q 'ERROR\|check failed' "$build/$name.log"; then
        grep '^stat::\|^Done' "$build/$name.log"
    else
        cat "$build/$name.log"
    fi
done
exit "$failed"
