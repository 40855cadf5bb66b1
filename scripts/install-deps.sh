#!/bin/bash
# Installs what building and testing kerfcut needs on Debian 12, and nothing
# when it is all there already. The groups are the CMake presets, whose rows
# in the README's table of packages list the same packages (tests/docs checks
# that they agree):
#
#   bash scripts/install-deps.sh          everything: every preset and the benchmarks
#   bash scripts/install-deps.sh PRESET   what the preset needs: command, native, tsan,
#                                         asan, windows or win32-zip
#   bash scripts/install-deps.sh windows-demo  the Windows commands under wine,
#                                         without tests (scripts/demo.sh --windows)
#   bash scripts/install-deps.sh --list GROUP  prints the group's packages, one a line
#
# As root it installs missing packages with apt-get (apt-get update runs only
# when something is missing), enables the i386 architecture for wine32 and
# generates the ja_JP.UTF-8 locale, under which wine runs Windows programs with
# code page 932. As another user it only reports what is missing and fails.
set -euo pipefail

list=0
if [[ ${1:-} == --list ]]; then
    list=1
    shift
fi
group=${1:-all}

command_packages=(g++ cmake make)
# par2: Debian's PAR2 tool, the outside judge of the recovery files the tests write
native_packages=(g++ cmake ninja-build libgtest-dev python3 clang-format groff-base man-db strace par2)
# clang for the fuzz run beside the sanitizer build
asan_packages=("${native_packages[@]}" clang libclang-rt-14-dev)
wine_packages=(wine wine32:i386 locales)
win32_zip_packages=(cmake ninja-build python3 g++-mingw-w64-i686)
windows_packages=("${win32_zip_packages[@]}" googletest par2 "${wine_packages[@]}")
windows_demo_packages=(cmake ninja-build g++-mingw-w64-i686 "${wine_packages[@]}")
bench_packages=(hyperfine time libbenchmark-dev)
all_packages=("${asan_packages[@]}" "${windows_packages[@]}" "${bench_packages[@]}")

case $group in
command) packages=("${command_packages[@]}") ;;
native | tsan) packages=("${native_packages[@]}") ;;
asan) packages=("${asan_packages[@]}") ;;
windows) packages=("${windows_packages[@]}") ;;
win32-zip) packages=("${win32_zip_packages[@]}") ;;
windows-demo) packages=("${windows_demo_packages[@]}") ;;
all) packages=("${all_packages[@]}") ;;
*)
    echo "usage: $0 [--list] [command|native|tsan|asan|windows|win32-zip|windows-demo|all]" >&2
    exit 2
    ;;
esac

if ((list)); then
    printf '%s\n' "${packages[@]}" | sort -u
    exit 0
fi

is_installed() {
    [[ $(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null) == installed ]]
}

have_japanese_locale() {
    locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'
}

# wine needs the i386 architecture and runs Windows programs with code page
# 932 under the ja_JP.UTF-8 locale.
wine=0
[[ $group == all || $group == windows || $group == windows-demo ]] && wine=1

missing=()
for package in "${packages[@]}"; do
    is_installed "$package" || missing+=("$package")
done
need_i386=0
if ((wine)) && ! dpkg --print-foreign-architectures | grep -qx i386; then
    need_i386=1
fi
need_locale=0
if ((wine)) && ! have_japanese_locale; then
    need_locale=1
fi

if ((${#missing[@]} == 0 && need_i386 == 0 && need_locale == 0)); then
    exit 0
fi

if ((EUID != 0)); then
    echo "install-deps: missing: ${missing[*]}" \
        "$( ((need_i386)) && echo '(i386 architecture)')" \
        "$( ((need_locale)) && echo '(ja_JP.UTF-8 locale)')" >&2
    echo "install-deps: run this script as root to install them" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive

# Retries cover a mirror that is briefly unreachable.
apt_get() {
    local attempt
    for attempt in 1 2 3; do
        apt-get -q -y "$@" </dev/null && return 0
        echo "install-deps: apt-get $1 failed (attempt $attempt)" >&2
        sleep $((attempt * 10))
    done
    return 1
}

if ((need_i386)); then
    echo "install-deps: adding the i386 architecture"
    dpkg --add-architecture i386
fi

if ((${#missing[@]} > 0)); then
    echo "install-deps: installing ${missing[*]}"
    apt_get update
    # Recommends are left out: they would add hundreds of desktop packages to
    # wine that a console program never touches.
    apt_get install --no-install-recommends "${missing[@]}"
fi

if ((need_locale)); then
    echo "install-deps: generating the ja_JP.UTF-8 locale"
    if grep -q '^[# ]*ja_JP\.UTF-8 UTF-8' /etc/locale.gen; then
        sed -i 's/^[# ]*ja_JP\.UTF-8 UTF-8.*/ja_JP.UTF-8 UTF-8/' /etc/locale.gen
    else
        echo 'ja_JP.UTF-8 UTF-8' >>/etc/locale.gen
    fi
    locale-gen >/dev/null
    have_japanese_locale || {
        echo "install-deps: the ja_JP.UTF-8 locale could not be generated" >&2
        exit 1
    }
fi
