#!/usr/bin/env bash
# Checks that every C++ source and header under src/, tests/ and bench/ is laid out as the repository's
# .clang-format says, and names the files that are not. The tree's root is the first argument.
set -euo pipefail

root=${1:-$(dirname "$0")/..}
cd "$root"

# The layout a formatter gives changes between its major versions: the tree is kept as version 14 lays it out.
formatter=$(command -v clang-format-14 || true)
if [[ -z $formatter ]]; then
    echo "check-format: clang-format-14 is not installed (scripts/setup.sh installs it)" >&2
    exit 1
fi

# The formatter checks the files in batches, a process for many files (starting it costs more than formatting a
# file), and names each line it would change; a file named is one that differs.
unformatted=$(find src tests bench -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z |
    xargs -0 -P "$(nproc)" -n 64 "$formatter" --style=file --dry-run 2>&1 |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)

if [[ -n $unformatted ]]; then
    echo "check-format: these files differ from .clang-format (run: $formatter -i FILE):" >&2
    printf '    %s\n' $unformatted >&2
    exit 1
fi
