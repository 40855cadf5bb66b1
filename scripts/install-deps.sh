#!/bin/bash
# Installs what building and testing kerfcut needs on Debian 12, and nothing
# when it is all there already.
#
#   bash scripts/install-deps.sh          everything: native, asan and windows builds
#   bash scripts/install-deps.sh native   only what the native build needs
#   bash scripts/install-deps.sh command  only what the preset "command" needs
#   bash scripts/install-deps.sh windows-demo  the Windows commands under wine,
#                                         without tests (scripts/demo.sh --windows)
#
# As root it installs missing packages with apt-get (apt-get update runs only
# when something is missing), enables the i386 architecture for wine32 and
# generates the ja_JP.UTF-8 locale, under which wine runs Windows programs with
# code page 932. As another user it only reports what is missing and fails.
set -euo pipefail

group=${1:-all}

command_packages=(g++ cmake make)
native_packages=(g++ cmake ninja-build libgtest-dev python3 clang-format groff-base man-db strace par2)
wine_packages=(wine wine32:i386 locales)
windows_demo_packages=(cmake ninja-build g++-mingw-w64-i686 "${wine_packages[@]}")
all_packages=("${native_packages[@]}"
    googletest g++-mingw-w64-i686 "${wine_packages[@]}"
    clang libclang-rt-14-dev hyperfine time libbenchmark-dev)

case $group in
command) packages=("${command_packages[@]}") ;;
native) packages=("${native_packages[@]}") ;;
windows-demo) packages=("${windows_demo_packages[@]}") ;;
all) packages=("${all_packages[@]}") ;;
*)
    echo "usage: $0 [native|command|windows-demo|all]" >&2
    exit 2
    ;;
esac

is_installed() {
    [[ $(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null) == installed ]]
}

have_japanese_locale() {
    locale -a 2>/dev/null | grep -qix 'ja_JP\.utf-\?8'
}

# wine needs the i386 architecture and runs Windows programs with code page
# 932 under the ja_JP.UTF-8 locale.
wine=0
[[ $group == all || $group == windows-demo ]] && wine=1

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
