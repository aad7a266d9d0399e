#!/usr/bin/env bash
# Times dgxconv on 1000 full-page drawings beside netpbm (one process per file) and Pillow (one
# process for all), both directions, and beside the file system's floor (file_batch_floor: the
# same file calls per file, the bytes copied instead of converted), in one run; then the goals
# against the floor over ROUNDS rounds (5) in which they take turns, min, median and max:
#   bash bench/dgxconv_vs_peers.sh [BUILD] [COUNT]
# PEERS=0 leaves the peers out, for batches too large to wait for netpbm.
set -euo pipefail
build=${1:-$(cd "$(dirname "$0")/.." && pwd)/build}
count=${2:-1000}
rounds=${ROUNDS:-5}
source "$(dirname "$0")/batch_common.sh"
floor=$build/bin/file_batch_floor
mkdir -p "$work"/{dgx1,dgxn,netpbm,pillow,back1,backn,netpbm-back,pillow-back}
page_bytes=$((80 * 768 * count))

report() {  # name seconds
  awk -v n="$1" -v s="$2" -v c="$count" -v b="$page_bytes" \
    'BEGIN { printf "| %-34s | %8.3f | %9.0f | %8.1f |\n", n, s, c / s, b / s / 1e6 }'
}
netpbm_encode() { for f in "$work"/in/*.PBM; do ppmtopcx "$f" > "$work/netpbm/$(basename "$f" .PBM).PCX" 2>/dev/null; done; }
netpbm_decode() { for f in "$work"/netpbm/*.PCX; do pcxtoppm "$f" > "$work/netpbm-back/$(basename "$f" .PCX).PPM" 2>/dev/null; done; }
fresh() { rm -rf "$1"; mkdir "$1"; }
quiet_floor() { "$floor" "$@" > /dev/null; }

echo "$count full pages of 80x96 cells (640x768, $((page_bytes / count)) page bytes each), $jobs jobs for -j"
echo
echo "| route                              |        s |   files/s | MB/s page |"
echo "|------------------------------------|----------|-----------|-----------|"
dgxconv_routes to-pcx "$work/dgx1" "$work/dgxn" "$work"/in/*.DGX
if [ "${PEERS:-1}" != 0 ]; then
  warm "$work"/in/*.PBM
  timed "netpbm ppmtopcx, per file" netpbm_encode
  warm "$work"/in/*.PBM
  timed "Pillow PBM to PCX, one process" pillow "$work/in" PBM "$work/pillow" PCX
fi
dgxconv_routes to-dgx "$work/back1" "$work/backn" "$work"/dgx1/*.PCX
if [ "${PEERS:-1}" != 0 ]; then
  warm "$work"/netpbm/*.PCX
  timed "netpbm pcxtoppm, per file" netpbm_decode
  warm "$work"/netpbm/*.PCX
  timed "Pillow PCX to PBM, one process" pillow "$work/netpbm" PCX "$work/pillow-back" PBM
fi
# The floor's rows are timed as the routes are: its whole process, by the shell's clock.
for options in "" "--folder-per-thread"; do
  for j in 1 2 4 8; do
    [ "$j" -gt "$jobs" ] && break
    [ -n "$options" ] && [ "$j" = 1 ] && continue
    fresh "$work/floor"
    warm "$work"/in/*.DGX
    timed "floor, $([ "$j" = 1 ] && echo "1 thread" || echo "-j $j")${options:+, a folder each}" \
      quiet_floor $options "$j" "$work/floor" "$work"/in/*.DGX
  done
done
cmp -s <(cat "$work"/dgx1/*) <(cat "$work"/dgxn/*) && echo && echo "-j $jobs output identical to 1 thread"

# The goals. Each round runs the floor (as it is, and with dgxconv's flush check) and both
# directions at 1 thread and at -j $jobs into one folder; a ratio is a route's files/s over the
# floor's in the same round, both timed as whole processes (from the shell's clock, as every
# route above). Beside it the time a file the route takes beyond its anchor, and the ratio over
# the rate the floor reports by its own clock, which leaves its start and exit out.
declare -A rates own_rates
measure() {  # key command...: the command writes into $work/goal
  local key=$1 start end
  shift
  fresh "$work/goal"
  warm "$work"/in/*.DGX "$work"/dgx1/*.PCX
  sync
  start=$EPOCHREALTIME
  "$@" > "$work/said" 2>&1 || { cat "$work/said" >&2; return 1; }
  end=$EPOCHREALTIME
  rates[$key]+="$(awk -v n="$count" -v a="$start" -v b="$end" 'BEGIN { printf "%.0f", n / (b - a) }') "
  own_rates[$key]+="$(sed -n 's/.*s, \([0-9]*\) files\/s$/\1/p' "$work/said") "
}
for ((round = 1; round <= rounds; round++)); do
  for j in 1 "$jobs"; do
    measure "floor $j" "$floor" "$j" "$work/goal" "$work"/in/*.DGX
    measure "floor+flush $j" "$floor" --flush-check "$j" "$work/goal" "$work"/in/*.DGX
    measure "to-pcx $j" "$dgxconv" to-pcx -q -j "$j" -d "$work/goal" "$work"/in/*.DGX
    measure "to-dgx $j" "$dgxconv" to-dgx -q -j "$j" -d "$work/goal" "$work"/dgx1/*.PCX
  done
done

# Round by round, route over anchor: the ratios' min, median and max, and the median of the
# microseconds a file the route takes beyond the anchor.
spread() {  # route-rates anchor-rates
  awk -v a="$1" -v b="$2" 'function sort(v, n,   i, k, t) {
      for (i = 2; i <= n; i++) for (k = i; k > 1 && v[k - 1] > v[k]; k--) { t = v[k]; v[k] = v[k - 1]; v[k - 1] = t }
    }
    BEGIN {
      n = split(a, x, " "); split(b, y, " ")
      for (i = 1; i <= n; i++) { r[i] = x[i] / y[i]; d[i] = 1e6 / x[i] - 1e6 / y[i] }
      sort(r, n); sort(d, n)
      m = int((n + 1) / 2)
      printf "%.3f %.3f %.3f %.1f", r[1], r[m], r[n], d[m]
    }'
}
ratio() {  # name goal route anchor
  local low middle high beyond own
  read -r low middle high beyond <<<"$(spread "${rates[$3]}" "${rates[$4]}")"
  read -r _ own _ _ <<<"$(spread "${rates[$3]}" "${own_rates[$4]}")"
  awk -v n="$1" -v g="$2" -v l="$low" -v m="$middle" -v h="$high" -v d="$beyond" -v o="$own" 'BEGIN {
    verdict = g == "-" ? "" : (m >= g ? "met" : "MISSED")
    printf "| %-40s | %4s | %5.3f | %6.3f | %5.3f | %-6s | %7.1f | %9.3f |\n", n, g, l, m, h, verdict, d, o }'
}
at() { [ "$1" = 1 ] && echo "1 thread" || echo "-j $1"; }
echo
echo "Goals, over $rounds rounds in which the routes and the floor take turns"
echo
echo "| route / anchor                           | goal |   min | median |   max |        | µs/file | own clock |"
echo "|------------------------------------------|------|-------|--------|-------|--------|---------|-----------|"
for j in 1 "$jobs"; do
  goal=$([ "$j" = 1 ] && echo 0.75 || echo 0.90)
  for direction in to-pcx to-dgx; do
    ratio "$direction, $(at "$j") / floor, $(at "$j")" "$goal" "$direction $j" "floor $j"
  done
done
for j in 1 "$jobs"; do
  for direction in to-pcx to-dgx; do
    ratio "$direction, $(at "$j") / floor + flush check" - "$direction $j" "floor+flush $j"
  done
done
echo
echo "(µs/file: the median time a file the route takes beyond its anchor; own clock: the median"
echo " ratio over the rate the floor reports itself, its start and exit left out; flush check:"
echo " the two calls a file dgxconv makes beyond the floor for safety, a duplicate of the output"
echo " closed before it is named so that a deferred write error is known first)"
