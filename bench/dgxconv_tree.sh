#!/usr/bin/env bash
# dgxconv over a tree beside the same files given flat, and its progress line on a terminal
# beside --quiet, in one run: bash bench/dgxconv_tree.sh [BUILD] [FILES] [RUNS]
#   - to-pcx -r over FILES drawings in 100 folders, and over the same drawings in one folder
#     named one by one, at -j 1 and -j 8: the tree's files/s against the flat run's (goal 0.95);
#   - to-png -r on a pseudo-terminal (script(1)), with its progress line and summary, against
#     the same with --quiet there (goal 0.98), over 4 x FILES links to those drawings in 100
#     folders, so that even at -j 8 the run lasts long enough for the line to be drawn.
# Each route runs RUNS times (3), the routes taking turns; min, median and max of files/s.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
files=${2:-10000}
runs=${3:-3}
dgxconv=$build/bin/dgxconv
[ -x "$dgxconv" ] || { echo "no dgxconv in $build/bin" >&2; exit 2; }
command -v script >/dev/null || { echo "script(1) is needed for the terminal runs" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The four samples in turn, as a tree of 100 folders and as one folder of the same files.
/usr/bin/python3 - "$root/samples" "$work" "$files" <<'PY'
import os, sys
samples, work, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
pages = [open(os.path.join(samples, n), 'rb').read() for n in ('FULLPAGE.DGX', 'PLAN.DGX', 'LETTERS.DGX', 'SMALL.DGX')]
os.makedirs(os.path.join(work, 'flat'))
for i in range(count):
    folder = os.path.join(work, 'tree', 'f%02d' % (i % 100))
    os.makedirs(folder, exist_ok=True)
    for path in (os.path.join(folder, 'd%05d.dgx' % i), os.path.join(work, 'flat', 'd%05d.dgx' % i)):
        with open(path, 'wb') as f:
            f.write(pages[i % 4])
    for copy in range(4):
        folder = os.path.join(work, 'terminal', 'f%02d' % (i % 100))
        os.makedirs(folder, exist_ok=True)
        os.link(os.path.join(work, 'flat', 'd%05d.dgx' % i), os.path.join(folder, 'd%05d-%d.dgx' % (i, copy)))
PY

seconds() {  # command...: the seconds it took, into $took
  local start end
  sync
  start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true
  end=$EPOCHREALTIME
  took=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
}

flat() { "$dgxconv" to-pcx -q -j "$1" -d "$work/out" "$work"/flat/*.dgx; }
tree() { "$dgxconv" to-pcx -q -j "$1" -r -d "$work/out" "$work/tree"; }
on_terminal() {  # jobs [-q]
  script -qfec "$(printf '%q ' "$dgxconv" to-png -j "$1" ${2:+"$2"} -r -d "$work/out" "$work/terminal")" \
    "$work/terminal-$1${2:+-quiet}.txt" >/dev/null
}
progress() { on_terminal "$1"; }
quiet() { on_terminal "$1" -q; }

declare -A rates
measure() {  # name files command...
  local name=$1 count=$2
  shift 2
  rm -rf "$work/out"
  mkdir "$work/out"
  seconds "$@"
  rates[$name]+="$(awk -v n="$count" -v s="$took" 'BEGIN { printf "%.0f", n / s }') "
}

# min median max of the figures given
spread() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { printf "%d %d %d", v[1], v[int((NR + 1) / 2)], v[NR] }'; }

for ((run = 1; run <= runs; run++)); do
  for jobs in 1 8; do
    measure "flat -j $jobs" "$files" flat "$jobs"
    measure "tree -j $jobs" "$files" tree "$jobs"
    measure "quiet -j $jobs" $((4 * files)) quiet "$jobs"
    measure "progress -j $jobs" $((4 * files)) progress "$jobs"
  done
done
draws() { grep -o 'files/s' "$work/terminal-$1.txt" | wc -l || true; }

echo "$files drawings (the four samples in turn), $runs runs of each route, files/s"
echo
echo "| route                                   |     min |  median |     max |"
echo "|-----------------------------------------|---------|---------|---------|"
row() { read -r low middle high <<<"$(spread "${rates[$2]}")"; printf '| %-39s | %7d | %7d | %7d |\n' "$1" "$low" "$middle" "$high"; }
for jobs in 1 8; do
  row "to-pcx, $files names, -j $jobs" "flat -j $jobs"
  row "to-pcx -r, 100 folders, -j $jobs" "tree -j $jobs"
  row "to-png -r, terminal, --quiet, -j $jobs" "quiet -j $jobs"
  row "to-png -r, terminal, progress, -j $jobs" "progress -j $jobs"
done
echo
ratio() {  # name goal numerator denominator
  local top bottom
  read -r _ top _ <<<"$(spread "${rates[$3]}")"
  read -r _ bottom _ <<<"$(spread "${rates[$4]}")"
  awk -v n="$1" -v g="$2" -v a="$top" -v b="$bottom" \
    'BEGIN { r = a / b; printf "%-40s %.3f (goal >= %s) %s\n", n, r, g, (r >= g ? "met" : "MISSED") }'
}
for jobs in 1 8; do
  ratio "tree / flat, medians, -j $jobs:" 0.95 "tree -j $jobs" "flat -j $jobs"
  ratio "progress / --quiet, medians, -j $jobs:" 0.98 "progress -j $jobs" "quiet -j $jobs"
done
echo "(the last runs with progress drew the line $(draws 1) times at -j 1, $(draws 8) at -j 8; --quiet $(draws 1-quiet) and $(draws 8-quiet))"
