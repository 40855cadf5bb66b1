#!/bin/bash
# Builds the byte-form fuzz target with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for a number of seconds:
#
#   bash scripts/fuzz.sh         a short run of 30 seconds
#   bash scripts/fuzz.sh 600     ten minutes
#
# The target (tests/fuzz/FormLoadFuzzer.cpp) feeds arbitrary bytes to the
# string and buffer loaders and checks the results against the two byte forms.
# It starts from the seed files in tests/fuzz/corpus/, which it never writes;
# the inputs it finds on the way are kept in the build directory's corpus/ and
# reused by the next run. A finding is saved in the build directory's
# artifacts/ and makes the script exit non-zero.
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
mkdir -p "$build/corpus" "$build/artifacts"

cxx=clang++
command -v "$cxx" >/dev/null || cxx=clang++-14

# The tree's own target form_load_fuzzer, from a clang build for tools alone
# (KERFCUT_CLANG_TOOLING in CMakeLists.txt): the loaders handle no code page
# 932 text, so the UTF-8 texts of such a build do no harm here. Everything is
# compiled with the sanitizers and libFuzzer's coverage; no GoogleTest needed.
werror=OFF
[[ ${FUZZ_WERROR-} == 1 ]] && werror=ON
echo "fuzz.sh: building $build/form_load_fuzzer with $cxx"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE= \
    -DKERFCUT_CLANG_TOOLING=ON -DKERFCUT_TESTS=OFF -DKERFCUT_WARNINGS_AS_ERRORS="$werror" \
    -DCMAKE_CXX_FLAGS="-g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --target form_load_fuzzer

# Inputs up to 32 KiB reach the third chunk of a string (after 256 + 25600
# bytes; the seed string-26000 starts there) and several chunks of a buffer. No single allocation may reach 4 MiB: a
# count far beyond the bytes given must cost at most one chunk.
echo "fuzz.sh: running for $seconds s"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    "$build/form_load_fuzzer" \
    -max_total_time="$seconds" -max_len=32768 -malloc_limit_mb=4 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
    "$build/corpus" "$repo/tests/fuzz/corpus"
