#!/bin/bash
# Checks the formatting, builds kerfcut four ways and runs every test suite
# of each build (the CMake presets of the same names):
#
#   native   g++: unit, command-line, documentation and install tests
#   asan     g++ with AddressSanitizer and UndefinedBehaviorSanitizer: the
#            same suites, and a 30-second fuzz run of the byte-form loaders
#   tsan     g++ with ThreadSanitizer: the digest stage's unit tests and a
#            few splits and joins that start its threads
#   windows  32-bit Windows program cross-built with mingw-w64, its tests run
#            under wine with code page 932 (scripts/wine-run.sh), and the
#            Windows download unpacked and run
#
#   bash scripts/test.sh                  all four (what CI runs)
#   bash scripts/test.sh native windows   only the named builds
#
# Every build treats compiler warnings as errors. Missing packages and the
# ja_JP.UTF-8 locale are installed first when run as root
# (scripts/install-deps.sh). Every step runs even when an earlier one failed;
# the exit code is 0 only when all of them passed. Builds use every core; the
# test presets run their entries in parallel. The summary names every test
# that was skipped and why.
set -uo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1

all_presets=(native asan tsan windows)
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

# Configures a preset with warnings as errors; a build tree left by another
# generator is configured afresh instead of failing. The preset "command"
# uses make, the others Ninja (CMakePresets.json).
configure() {
    local preset=$1 cache=build/$1/CMakeCache.txt fresh=() generator=Ninja
    [[ $preset == command ]] && generator='Unix Makefiles'
    if [[ -f $cache ]] && ! grep -qx "CMAKE_GENERATOR:INTERNAL=$generator" "$cache"; then
        fresh=(--fresh)
    fi
    cmake --preset "$preset" "${fresh[@]}" -DKERFCUT_WARNINGS_AS_ERRORS=ON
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
step format bash scripts/check-format.sh

for preset in "${presets[@]}"; do
    rm -f "build/$preset/test-report.xml"
    step "$preset configure" configure "$preset" &&
        step "$preset build" cmake --build --preset "$preset" &&
        step "$preset tests" ctest --preset "$preset" --output-junit "$PWD/build/$preset/test-report.xml"
    [[ $preset == windows ]] && stop_wine
done
# The commands alone, as a user without GoogleTest builds them.
if [[ " ${presets[*]} " == *" native "* ]]; then
    step "command configure" configure command &&
        step "command build" cmake --build --preset command
fi

# Every suite is a CTest entry of its build (tests/CMakeLists.txt): the unit
# suites, the command-line cases (tests/cli), the man pages and the README's
# examples (tests/docs), the install and the Windows download (cmake/
# Distribution.cmake), and with asan the fuzz run. `ctest --preset P -L KIND`
# runs one kind of them.
echo
echo "=== summary ($jobs cores)"
printf '  %s\n' "${results[@]}"
# What the test steps skipped and why (a case for the other build, a device
# or a locale this machine lacks), from the reports the steps wrote.
skipped=$(for preset in "${presets[@]}"; do
    report=build/$preset/test-report.xml
    [[ -f $report ]] && python3 scripts/skipped-tests.py "$preset" "$report"
done)
if [[ -n $skipped ]]; then
    echo "  skipped ($(grep -c . <<<"$skipped")):"
    echo "$skipped"
fi
printf '  %-22s %s  %5ds\n' total "$( ((failures)) && echo FAILED || echo passed)" $((SECONDS - started))
((failures == 0))
