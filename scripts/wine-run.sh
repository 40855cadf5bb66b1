#!/bin/bash
# Runs a Windows program under wine the way kerfcut's tests need it:
#
#   bash scripts/wine-run.sh [--prefix DIR] PROGRAM.exe [ARGUMENTS...]
#
# - code page 932: wine takes its ANSI code page from the Unix locale, so the
#   program runs under LANG=LC_ALL=ja_JP.UTF-8 and fails here if that locale
#   has not been generated (scripts/install-deps.sh does it);
# - a 32-bit wine prefix of our own, DIR (by default build/windows/wineprefix
#   beside this script's repository), created with wineboot on first use;
#   ~/.wine is never touched;
# - nothing interactive: no display, no mono/gecko install prompts, no debug
#   chatter on stderr (set KERFCUT_WINEDEBUG to see wine's channels), and
#   stdin from /dev/null when it is a terminal or closed.
#
# Arguments reach the program's argv in code page 932: pass them as UTF-8
# (a Linux shell's 表.bin arrives as 95 5C 2E 62 69 6E) and the file names the
# program creates land on disk in UTF-8. The exit code is the program's.
set -euo pipefail

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=$script_dir/../build/windows/wineprefix
if [[ ${1-} == --prefix ]]; then
    prefix=$2
    shift 2
fi
if (($# == 0)); then
    echo "usage: $0 [--prefix DIR] PROGRAM [ARGUMENTS...]" >&2
    exit 2
fi
mkdir -p "$(dirname "$prefix")"
prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")

export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
unset LANGUAGE DISPLAY WAYLAND_DISPLAY
export WINEPREFIX=$prefix
export WINEARCH=win32
export WINEDEBUG=${KERFCUT_WINEDEBUG:--all}
# Without mscoree and mshtml wine never offers to install mono or gecko.
export WINEDLLOVERRIDES="mscoree,mshtml="

if [[ $(locale charmap 2>/dev/null) != UTF-8 ]]; then
    echo "wine-run: the ja_JP.UTF-8 locale is missing; run scripts/install-deps.sh as root" >&2
    exit 125
fi
if ! command -v wine >/dev/null; then
    echo "wine-run: wine is not installed; run scripts/install-deps.sh as root" >&2
    exit 125
fi

# The prefix is made once, under a lock, so that tests started in parallel
# do not all wait for wine to make it, and wine's notes about making it go to
# a log instead of the first program's stderr.
#
# Wine's server and its background programs (services.exe, explorer.exe, ...)
# stay up for a few seconds after the last program ends and keep the stdio of
# the wine process that started them. Started here with /dev/null they hold
# no pipe of the caller open, which would make CTest or a $(...) wait for them;
# nor the lock (9>&-), which would make the next start wait for them.
exec 9>"$prefix.lock"
if ! flock -w 300 9; then
    echo "wine-run: gave up waiting for $prefix.lock" >&2
    exit 125
fi
if [[ ! -e $prefix/.kerfcut-prefix-ready ]]; then
    mkdir -p "$prefix"
    if ! timeout 300 wineboot -i </dev/null >"$prefix/wineboot.log" 2>&1 9>&-; then
        echo "wine-run: wineboot failed to create $prefix:" >&2
        cat "$prefix/wineboot.log" >&2
        exit 125
    fi
    touch "$prefix/.kerfcut-prefix-ready"
elif wineserver </dev/null >/dev/null 2>&1 9>&-; then
    # The server was not running: start the background programs as well.
    timeout 300 wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
fi
exec 9>&-

if [[ -t 0 ]] || ! { true <&0; } 2>/dev/null; then
    exec </dev/null
fi
exec wine "$@"
