#!/bin/bash
# Times whole splits against md5sum of the same file, side by side in one run:
# kerfcut natively (free, pinned to two processors and to one), the Windows
# build under wine, and the user's alternative of split followed by md5sum of
# the file and of every piece. Builds both Release binaries first and makes
# the data (random bytes, read once so that the source is in the page cache).
#
# Each round runs every command once, in turn, so that a machine shared with
# other work slows all of them alike; the table gives the median of the
# rounds: wall time, its ratio to md5sum's, user + system CPU time and peak
# resident memory (/usr/bin/time). Outputs are removed and synced to disk
# between runs, outside the timing.
#
# Usage: bench/bench-split.sh [--quiet] [--rounds N] [--mib N] [--no-windows]
#   --quiet       print nothing but the table
#   --rounds N    rounds of alternating runs (default 5)
#   --mib N       source size in MiB (default 1024)
#   --no-windows  leave out the Windows build
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
rounds=5
mib=1024
quiet=0
windows=1
while (($#)); do
    case $1 in
    --quiet) quiet=1 ;;
    --rounds) rounds=$2 && shift ;;
    --mib) mib=$2 && shift ;;
    --no-windows) windows=0 ;;
    *)
        echo "usage: $0 [--quiet] [--rounds N] [--mib N] [--no-windows]" >&2
        exit 2
        ;;
    esac
    shift
done

say() { ((quiet)) || echo "bench-split: $*" >&2; }

deps=native
((windows)) && deps=all
bash "$repo/scripts/install-deps.sh" "$deps" >/dev/null
[[ -x /usr/bin/time ]] || {
    echo "bench-split: /usr/bin/time is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
}

jobs=$(nproc)
((jobs > 8)) && jobs=8
native_build=$repo/build/bench-native
windows_build=$repo/build/bench-windows
say "building the native Release binary in $native_build"
cmake -S "$repo" -B "$native_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKERFCUT_TESTS=OFF \
    >/dev/null
cmake --build "$native_build" --target kerfcut -j"$jobs" >/dev/null
if ((windows)); then
    say "building the Windows Release binary in $windows_build"
    cmake -S "$repo" -B "$windows_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DKERFCUT_TESTS=OFF -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-i686.cmake" >/dev/null
    cmake --build "$windows_build" --target kerfcut -j"$jobs" >/dev/null
fi

# The first two processors this script may run on.
read -r cpu1 cpu2 < <(python3 -c \
    'import os; c = sorted(os.sched_getaffinity(0)); print(c[0], c[1] if len(c) > 1 else c[0])')
allowed=$(python3 -c 'import os; print(len(os.sched_getaffinity(0)))')

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-split.XXXXXX")
wine_prefix=$work/wineprefix
cleanup() {
    if ((windows)) && [[ -d $wine_prefix ]]; then
        WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
say "making $mib MiB of random bytes in $work"
head -c $((mib << 20)) /dev/urandom >source.bin
printf x >one.bin
cat source.bin >/dev/null
mkdir out

kerfcut=$native_build/kerfcut
wine_run=(bash "$repo/scripts/wine-run.sh" --prefix "$wine_prefix")
exe=$windows_build/kerfcut.exe
if ((windows)); then
    # The wine server stays up for the whole run, so that no run pays for
    # starting it.
    "${wine_run[@]}" "$exe" >/dev/null
    WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null || true
    WINEPREFIX=$wine_prefix wineserver -w 2>/dev/null || true
    WINEPREFIX=$wine_prefix wineserver -p 2>/dev/null || true
fi

# name|goal as a ratio to md5sum's wall time ("-" for none)|command
cases=(
    "md5sum F|-|md5sum source.bin"
    "kerfcut 100 F out|1.00|$kerfcut 100 source.bin out"
    "  pinned to 2 processors (taskset -c $cpu1,$cpu2)|1.20|taskset -c $cpu1,$cpu2 $kerfcut 100 source.bin out"
    "  pinned to 1 processor (taskset -c $cpu1)|2.00|taskset -c $cpu1 $kerfcut 100 source.bin out"
    "kerfcut 1 F out (one piece per MiB)|-|$kerfcut 1 source.bin out"
    "split -b 100M F, md5sum F and pieces|-|split -b 100M source.bin out/p. && md5sum source.bin out/p.*"
)
if ((windows)); then
    cases+=(
        "kerfcut.exe 100 F out under wine|1.25|${wine_run[*]} $exe 100 source.bin out"
        "  wine, pinned to 2 processors (taskset -c $cpu1,$cpu2)|-|taskset -c $cpu1,$cpu2 ${wine_run[*]} $exe 100 source.bin out"
    )
fi

# One timed run: appends "index wall user sys maxrss" to times.txt.
run() {
    local index=$1 command=${cases[$1]##*|}
    rm -rf out && mkdir out && sync
    /usr/bin/time -o time.txt -f '%e %U %S %M' bash -c "$command" >/dev/null 2>run.err || {
        echo "bench-split: failed: $command" >&2
        cat run.err >&2
        exit 1
    }
    echo "$index $(tail -n 1 time.txt)" >>times.txt
}

say "warming up"
for i in "${!cases[@]}"; do run "$i"; done
: >times.txt
for ((round = 1; round <= rounds; round++)); do
    say "round $round of $rounds"
    for i in "${!cases[@]}"; do run "$i"; done
done

# A 1-byte source: the cost a small split notices, beside md5sum's process.
small=""
if command -v hyperfine >/dev/null; then
    rm -rf out && mkdir out
    hyperfine -N --warmup 5 --runs 100 --export-csv small.csv \
        "$kerfcut 100 one.bin out" "md5sum one.bin" >/dev/null 2>&1
    small=$(awk -F, 'NR == 2 { k = $2 * 1000 } NR == 3 { m = $2 * 1000 }
        END { printf "1-byte source: kerfcut %.2f ms, md5sum %.2f ms (hyperfine -N, mean of 100)", k, m }' \
        small.csv)
fi

compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$native_build/CMakeCache.txt")
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo "Whole split of $mib MiB from the page cache, medians of $rounds alternating rounds"
echo "  ${cpu:-$(uname -m)}, $allowed processors allowed; $("$compiler" --version | head -n 1)" \
    "$( ((windows)) && echo "; $(wine --version 2>/dev/null)")"
printf '%s\n' "${cases[@]}" | awk -F'|' '{ print $1 "|" $2 }' >names.txt
awk -v small="$small" '
    function median(list, count,   i, j, t, a) {
        split(list, a, " ")
        for (i = 1; i <= count; i++)
            for (j = i + 1; j <= count; j++)
                if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
        return count % 2 ? a[(count + 1) / 2] : (a[count / 2] + a[count / 2 + 1]) / 2
    }
    FNR == NR { split($0, f, "|"); name[FNR - 1] = f[1]; goal[FNR - 1] = f[2]; cases = FNR; next }
    {
        n[$1]++
        wall[$1] = wall[$1] " " $2; cpu[$1] = cpu[$1] " " ($3 + $4); rss[$1] = rss[$1] " " $5
    }
    END {
        printf "  %-52s %7s %9s %6s %10s %12s\n", "", "wall s", "x md5sum", "goal", "user+sys s", "peak RSS KiB"
        base = median(wall[0], n[0])
        for (i = 0; i < cases; i++) {
            w = median(wall[i], n[i])
            if (name[i] ~ /pipeline|split -b/) pipe = w
            if (name[i] ~ /^kerfcut 100/) own = w
            r = name[i] ~ /wine/ ? "-" : sprintf("%d", median(rss[i], n[i]))
            printf "  %-52s %7.2f %9.2f %6s %10.2f %12s\n", name[i], w, w / base,
                goal[i] == "-" ? "" : "<=" goal[i], median(cpu[i], n[i]), r
        }
        printf "  kerfcut / (split + md5sum): %.2f (goal <= 0.45)\n", own / pipe
        if (small != "") print "  " small
        print "  (wine rows: CPU time of the wine processes, not of the wine server; no RSS)"
    }' names.txt times.txt
