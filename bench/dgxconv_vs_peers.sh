#!/usr/bin/env bash
# Times dgxconv on 1000 full-page drawings beside netpbm (one process per file) and Pillow (one
# process for all), both directions, in one run: bash bench/dgxconv_vs_peers.sh [BUILD] [COUNT]
# PEERS=0 leaves the peers out, for batches too large to wait for netpbm.
set -euo pipefail
build=${1:-$(cd "$(dirname "$0")/.." && pwd)/build}
count=${2:-1000}
source "$(dirname "$0")/batch_common.sh"
mkdir -p "$work"/{dgx1,dgxn,netpbm,pillow,back1,backn,netpbm-back,pillow-back}
page_bytes=$((80 * 768 * count))

report() {  # name seconds
  awk -v n="$1" -v s="$2" -v c="$count" -v b="$page_bytes" \
    'BEGIN { printf "| %-34s | %8.3f | %9.0f | %8.1f |\n", n, s, c / s, b / s / 1e6 }'
}
netpbm_encode() { for f in "$work"/in/*.PBM; do ppmtopcx "$f" > "$work/netpbm/$(basename "$f" .PBM).PCX" 2>/dev/null; done; }
netpbm_decode() { for f in "$work"/netpbm/*.PCX; do pcxtoppm "$f" > "$work/netpbm-back/$(basename "$f" .PCX).PPM" 2>/dev/null; done; }

echo "$count full pages of 80x96 cells (640x768, $((page_bytes / count)) page bytes each), $jobs jobs for -j"
echo
echo "| route                              |        s |   files/s | MB/s page |"
echo "|------------------------------------|----------|-----------|-----------|"
dgxconv_routes to-pcx "$work/dgx1" "$work/dgxn" "$work"/in/*.DGX
if [ "${PEERS:-1}" != 0 ]; then
  timed "netpbm ppmtopcx, per file" netpbm_encode
  timed "Pillow PBM to PCX, one process" pillow "$work/in" PBM "$work/pillow" PCX
fi
dgxconv_routes to-dgx "$work/back1" "$work/backn" "$work"/dgx1/*.PCX
if [ "${PEERS:-1}" != 0 ]; then
  timed "netpbm pcxtoppm, per file" netpbm_decode
  timed "Pillow PCX to PBM, one process" pillow "$work/netpbm" PCX "$work/pillow-back" PBM
fi
cmp -s <(cat "$work"/dgx1/*) <(cat "$work"/dgxn/*) && echo && echo "-j $jobs output identical to 1 thread"
echo
echo "File system floor (the same calls per file, bytes copied, no conversion):"
if [ -x "$build/bin/file_batch_floor" ]; then
  for j in 1 2 4 8; do
    [ "$j" -gt "$jobs" ] && break
    rm -rf "$work/floor"; mkdir "$work/floor"; sync
    "$build/bin/file_batch_floor" "$j" "$work/floor" "$work"/in/*.DGX
  done
  for j in 2 4 8; do
    [ "$j" -gt "$jobs" ] && break
    rm -rf "$work/floor"; mkdir "$work/floor"; sync
    "$build/bin/file_batch_floor" --folder-per-thread "$j" "$work/floor" "$work"/in/*.DGX
  done
fi
