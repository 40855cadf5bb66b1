#!/bin/bash
# Checks the formatting, builds kerfcut four ways and runs every test suite
# of each build (the CMake presets of the same names):
#
#   native   g++: unit, command-line, documentation and install tests
#   asan     g++ with AddressSanitizer and UndefinedBehaviorSanitizer: the
#            same suites, and a 30-second fuzz run of the byte-form loaders
#   tsan     g++ with ThreadSanitizer: the unit tests and a few splits and
#            joins that start the digest stage's threads, the join's flush
#            behind it, the protect run's and the mending rebuild's workers
#            and the interrupt handler
#   windows  32-bit Windows program cross-built with mingw-w64, its tests run
#            under wine with code page 932 (scripts/wine-run.sh), and the
#            Windows download unpacked and run
#
#   bash scripts/test.sh                  all four (what CI runs)
#   bash scripts/test.sh native windows   only the named builds
#
# Every build treats compiler warnings as errors. Missing packages and the
# ja_JP.UTF-8 locale are installed first when run as root
# (scripts/install-deps.sh). The builds then run side by side, each from
# configure to its tests, and their output is printed build by build. Every
# build runs its steps while the ones before passed, whatever the other
# builds do; the exit code is 0 only when every step passed. The summary
# names every test that was skipped and why.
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

started=$SECONDS
# Each step's line of the summary, in the order the steps ran, and the
# number that failed, kept in files so that builds running side by side can
# add theirs (each build writes its own, merged at the end).
ledger=$(mktemp -d)
trap 'rm -rf "$ledger"' EXIT

# Runs one named step, prints its time and records the outcome in the
# ledger file of its build.
step() {
    local name=$1
    shift
    local begin=$SECONDS book=$ledger/${name%% *}
    echo
    echo "=== $name: $*"
    if "$@"; then
        printf '%-22s passed  %5ds\n' "$name" $((SECONDS - begin)) >>"$book"
        return 0
    fi
    printf '%-22s FAILED  %5ds\n' "$name" $((SECONDS - begin)) >>"$book"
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

# One build from configure to its tests. The test processes of the builds
# running side by side share the processors: each build runs its entries
# over its share of them, two at least.
build_and_test() {
    local preset=$1 test_jobs=$2
    rm -f "build/$preset/test-report.xml"
    step "$preset configure" configure "$preset" &&
        step "$preset build" cmake --build --preset "$preset" &&
        step "$preset tests" ctest --preset "$preset" -j "$test_jobs" \
            --output-junit "$PWD/build/$preset/test-report.xml"
    [[ $preset == windows ]] && stop_wine
    return 0
}

step dependencies bash scripts/install-deps.sh "$deps" || {
    echo "test.sh: cannot go on without the build dependencies" >&2
    cat "$ledger"/* 2>/dev/null
    exit 1
}
step format bash scripts/check-format.sh

# The builds run side by side, each into a log of its own that is printed
# whole once it is done, so that the output reads build by build.
test_jobs=$((jobs / ${#presets[@]}))
((test_jobs < 2)) && test_jobs=2
mkdir -p build
pids=()
for preset in "${presets[@]}"; do
    mkdir -p "build/$preset"
    build_and_test "$preset" "$test_jobs" >"build/$preset/test-run.log" 2>&1 &
    pids+=($!)
done
for i in "${!presets[@]}"; do
    wait "${pids[$i]}"
    cat "build/${presets[$i]}/test-run.log"
done
# The commands alone, as a user without GoogleTest builds them, are built by
# the native build's test install.command-preset.

# Every suite is a CTest entry of its build (tests/CMakeLists.txt): the unit
# suites, the command-line cases (tests/cli), the man pages and the README's
# examples (tests/docs), the install and the Windows download (cmake/
# Distribution.cmake), and with asan the fuzz run. `ctest --preset P -L KIND`
# runs one kind of them.
echo
echo "=== summary ($jobs cores; the builds ran side by side)"
failures=0
for name in dependencies format "${presets[@]}"; do
    [[ -f $ledger/$name ]] || continue
    sed 's/^/  /' "$ledger/$name"
    failures=$((failures + $(grep -c ' FAILED ' "$ledger/$name")))
done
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
