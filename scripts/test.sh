#!/bin/bash
# Builds kerfcut three ways and runs every test suite of each build:
#
#   native   g++, the unit tests
#   asan     g++ with AddressSanitizer and UndefinedBehaviorSanitizer, the unit tests
#   windows  32-bit Windows program cross-built with mingw-w64, its tests run
#            under wine with code page 932 (scripts/wine-run.sh)
#
#   bash scripts/test.sh                  all three (what CI runs)
#   bash scripts/test.sh native windows   only the named builds
#
# Missing packages and the ja_JP.UTF-8 locale are installed first when run as
# root (scripts/install-deps.sh). Every step runs even when an earlier one
# failed; the exit code is 0 only when all of them passed. Builds and tests
# use every core.
set -uo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1

all_presets=(native asan windows)
presets=("$@")
((${#presets[@]})) || presets=("${all_presets[@]}")
deps=native
for preset in "${presets[@]}"; do
    case " ${all_presets[*]} " in
    *" $preset "*) ;;
    *)
        echo "test.sh: unknown build '$preset' (known: ${all_presets[*]})" >&2
        exit 2
        ;;
    esac
    # wine for the Windows build, clang for the fuzz run beside the sanitizer build
    [[ $preset == windows || $preset == asan ]] && deps=all
done

jobs=$(nproc)
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
export CTEST_PARALLEL_LEVEL=$jobs

results=()
failures=0
started=$SECONDS

# Runs one named step, prints its time and records the outcome.
step() {
    local name=$1
    shift
    local begin=$SECONDS
    echo
    echo "=== $name: $*"
    if "$@"; then
        results+=("$(printf '%-22s passed  %5ds' "$name" $((SECONDS - begin)))")
        return 0
    fi
    results+=("$(printf '%-22s FAILED  %5ds' "$name" $((SECONDS - begin)))")
    failures=$((failures + 1))
    return 1
}

# Configures a preset; a build tree left by another generator is configured
# afresh instead of failing.
configure() {
    local preset=$1 cache=build/$1/CMakeCache.txt fresh=()
    if [[ -f $cache ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then
        fresh=(--fresh)
    fi
    cmake --preset "$preset" "${fresh[@]}"
}

# Stops the wine server of the Windows build's prefix so that nothing of the
# run outlives it.
stop_wine() {
    local prefix=$PWD/build/windows/wineprefix
    [[ -d $prefix ]] || return 0
    WINEPREFIX=$prefix timeout 30 wineserver -w 2>/dev/null || WINEPREFIX=$prefix wineserver -k 2>/dev/null
    return 0
}

step dependencies bash scripts/install-deps.sh "$deps" || {
    echo "test.sh: cannot go on without the build dependencies" >&2
    exit 1
}

for preset in "${presets[@]}"; do
    step "$preset configure" configure "$preset" &&
        step "$preset build" cmake --build --preset "$preset" &&
        step "$preset tests" ctest --preset "$preset"
    [[ $preset == windows ]] && stop_wine
done

# ---- Further suites --------------------------------------------------------
# The command's golden-file suite in tests/cli/ registers its cases with CTest
# (tests/CMakeLists.txt adds tests/cli/CMakeLists.txt when it exists), so the
# "tests" step of each build above already runs it against that build's
# kerfcut, under wine for windows. Suites that are not CTest entries (a fuzz
# run with clang, say) are added here as further `step NAME COMMAND...` lines.
# A short fuzz run of the byte-form loaders goes with the sanitizer build.
if [[ " ${presets[*]} " == *" asan "* ]]; then
    step "fuzz 30s" bash scripts/fuzz.sh 30
fi
if [[ -d tests/cli && ! -f tests/cli/CMakeLists.txt ]]; then
    echo
    echo "test.sh: warning: tests/cli/ has no CMakeLists.txt, so its cases do not run" >&2
fi
# -----------------------------------------------------------------------------

echo
echo "=== summary ($jobs cores)"
printf '  %s\n' "${results[@]}"
printf '  %-22s %s  %5ds\n' total "$( ((failures)) && echo FAILED || echo passed)" $((SECONDS - started))
((failures == 0))
