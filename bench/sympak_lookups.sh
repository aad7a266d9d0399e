#!/usr/bin/env bash
# SYMPAK's name lookups against the size of the folder they look in. A text file names 144
# symbols in a folder that holds 100, 1,000 or 10,000 other files besides; timed are the counting pass (ESC at the
# question), the whole build (143 of the symbols appended by dosshell), and a counting pass
# over 144 names of which none exists. With strace installed each row is run once more under
# `strace -f -c` for its system calls (children included), and the build's signal actions
# (rt_sigaction, set or read) per symbol are set beside their goal of 10 at most:
#   bash bench/sympak_lookups.sh [BUILD] [FILES...]        BUILD/bin holds sympak and dosshell
set -euo pipefail
shopt -s inherit_errexit
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(100 1000 10000)
sympak=$build/bin/sympak
[ -x "$sympak" ] && [ -x "$build/bin/dosshell" ] || { echo "no sympak and dosshell in $build/bin" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
symbols=144
goals=()

# The symbols, two text files, and `others` more files, one in ten of them a long name that
# takes an alias.
make_folder() {  # folder others
  local folder=$1 others=$2 i
  mkdir -p "$folder"
  for ((i = 1; i <= symbols; i++)); do printf 'symbol %03d\n' "$i" > "$folder/$(printf 'SYM%03d.SYM' "$i")"; done
  for ((i = 1; i <= symbols; i++)); do
    printf 'SYM%03d' "$i"; if ((i % 8 == 0)); then printf '\n'; else printf ' '; fi
  done > "$folder/MEDIA.TXT"
  for ((i = 1; i <= symbols; i++)); do
    printf 'NONE%03d' "$i"; if ((i % 8 == 0)); then printf '\n'; else printf ' '; fi
  done > "$folder/EMPTY.TXT"
  (cd "$folder" && for ((i = 1; i <= others; i++)); do
    if ((i % 10 == 0)); then : > "filler drawing $i.dgx"; else : > "$(printf 'f%06d.dat' "$i")"; fi
  done)
}

run() {  # folder keys arguments...
  local folder=$1 keys=$2; shift 2
  (cd "$folder" && printf '%b' "$keys" | env -u COMSPEC "$sympak" "$@" > "$work/output.txt")
}

expect_output() {  # text
  grep -qF "$1" "$work/output.txt" || { echo "sympak did not say: $1" >&2; exit 1; }
}

seconds() {  # folder keys arguments...
  local start end
  sync  # the folder just made is not written out while this runs
  start=$EPOCHREALTIME; run "$@"; end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

# "calls stats getdents sigactions": all system calls, the stat family, directory reads,
# signal actions set or read.
system_calls() {  # folder keys arguments...
  command -v strace > /dev/null || { echo "- - - -"; return; }
  local folder=$1 keys=$2; shift 2
  (cd "$folder" && printf '%b' "$keys" | env -u COMSPEC strace -f -c -o "$work/strace.txt" "$sympak" "$@" > "$work/output.txt")
  awk '$NF ~ /^(newfstatat|statx|stat|lstat|fstatat64)$/ { stats += $4 }
       $NF == "getdents64" { dirs += $4 }
       $NF == "rt_sigaction" { actions += $4 }
       $NF == "total" { total = $4 }
       END { printf "%d %d %d %d", total, stats, dirs, actions }' "$work/strace.txt"
}

row() {  # files pass folder keys arguments...
  local files=$1 pass=$2; shift 2
  local time calls
  time=$(seconds "$@")
  calls=$(system_calls "$@")
  read -r total stats dirs _ <<< "$calls"
  printf '| %6s | %-22s | %8s | %9s | %8s | %8s |\n' "$files" "$pass" "$time" "$total" "$stats" "$dirs"
}

echo "sympak in $build/bin, $symbols symbols named in a text file"
echo
echo "| others | pass                   |        s |     calls |    stats | getdents |"
echo "|--------|------------------------|----------|-----------|----------|----------|"
for files in "${sizes[@]}"; do
  folder=$work/f$files
  make_folder "$folder" "$files"
  row "$files" "counting" "$folder" '\e' MEDIA
  expect_output "We will build library MEDIA.LIB with $symbols symbols."
  row "$files" "counting, none found" "$folder" '\e' EMPTY
  expect_output "We will build library EMPTY.LIB with 0 symbols."
  rm -f "$folder/MEDIA.LIB"
  sync
  start=$EPOCHREALTIME; run "$folder" ' ' MEDIA; end=$EPOCHREALTIME
  expected=$((symbols * 11))
  actual=$(stat -c %s "$folder/MEDIA.LIB" 2> /dev/null || echo 0)
  [ "$actual" -eq "$expected" ] || { echo "MEDIA.LIB holds $actual bytes, not $expected" >&2; exit 1; }
  build_time=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  rm -f "$folder/MEDIA.LIB"
  read -r total stats dirs actions <<< "$(system_calls "$folder" ' ' MEDIA)"
  printf '| %6s | %-22s | %8s | %9s | %8s | %8s |\n' "$files" "build" "$build_time" "$total" "$stats" "$dirs"
  [ "$total" = - ] || goals+=("$(awk -v f="$files" -v a="$actions" -v t="$total" -v n="$symbols" \
    'BEGIN { printf "| %6d | %19.2f | %4s | %12.1f |", f, a / n, a / n <= 10 ? "met" : "NOT", t / n }')")
  rm -rf "$folder"
done
if [ ${#goals[@]} -gt 0 ]; then
  echo
  echo "The build's signal actions per symbol (dosshell started for each), goal 10 at most:"
  echo
  echo "| others | rt_sigaction/symbol | goal | calls/symbol |"
  echo "|--------|---------------------|------|--------------|"
  printf '%s\n' "${goals[@]}"
fi
