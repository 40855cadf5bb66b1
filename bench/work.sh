# Sourced by the bench scripts: the Release builds they time, the run's work
# folder and its wine server.

# The builds every script shares: one native, one Windows, both Release
# without tests (and with the bench programs, so that no script configures
# them away for another).
bench_native_build=$repo/build/bench-native
bench_windows_build=$repo/build/bench-windows
bench_jobs=$(nproc)
((bench_jobs > 8)) && bench_jobs=8

# bench_build_native TARGET...: builds those targets in $bench_native_build.
bench_build_native() {
    cmake -S "$repo" -B "$bench_native_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DKERFCUT_TESTS=OFF -DKERFCUT_BENCH=ON >/dev/null
    cmake --build "$bench_native_build" --target "$@" -j"$bench_jobs" >/dev/null
}

# bench_build_windows TARGET...: the same for the 32-bit Windows build, in
# $bench_windows_build.
bench_build_windows() {
    cmake -S "$repo" -B "$bench_windows_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DKERFCUT_TESTS=OFF -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-i686.cmake" >/dev/null
    cmake --build "$bench_windows_build" --target "$@" -j"$bench_jobs" >/dev/null
}
#
# bench_enter_work NAME: makes a new folder NAME.XXXXXX under $dir, sets
# $work to its absolute path and $wine_prefix to a wine prefix inside it, and
# enters it. When the script ends, the prefix's wine server is stopped and
# the folder removed.
bench_enter_work() {
    work=$(realpath "$(mktemp -d "$dir/$1.XXXXXX")")
    wine_prefix=$work/wineprefix
    trap bench_remove_work EXIT
    cd "$work"
}

bench_remove_work() {
    if [[ -d $wine_prefix ]]; then
        WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null || true
    fi
    cd /
    rm -rf "$work"
}

# bench_start_wine_server EXE [ARG...]: one run of EXE under wine makes the
# prefix (scripts/wine-run.sh does so on first use), then a persistent wine
# server (-p) serves every later run, so that no run pays for starting one
# (a server stops a few seconds after its last program: between some rounds
# and not others).
bench_start_wine_server() {
    bash "$repo/scripts/wine-run.sh" --prefix "$wine_prefix" "$@" >/dev/null || true
    WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null || true
    WINEPREFIX=$wine_prefix wineserver -w 2>/dev/null || true
    WINEPREFIX=$wine_prefix wineserver -p 2>/dev/null || true
}
