#!/bin/bash
# Checks that every C++ file of the tree is formatted as .clang-format says,
# and names the ones that are not (fix them with clang-format -i FILE...).
#
#   bash scripts/check-format.sh
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

format=clang-format
command -v "$format" >/dev/null || format=clang-format-14
if ! command -v "$format" >/dev/null; then
    echo "check-format: clang-format is not installed; run scripts/install-deps.sh as root" >&2
    exit 125
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
unformatted=()
for file in "${files[@]}"; do
    [[ -f $file ]] || continue
    "$format" --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if ((${#unformatted[@]})); then
    echo "check-format: not formatted by .clang-format:" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files formatted as .clang-format says"
