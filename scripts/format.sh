#!/usr/bin/env bash
# Lays out every C++ file of the project as .clang-format says: bash scripts/format.sh
# With --check nothing changes: the files that differ are named and the exit status is 1.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -d '' files < <(find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if [ "${1:-}" = --check ]; then
  clang-format --dry-run --Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
