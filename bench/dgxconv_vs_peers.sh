#!/usr/bin/env bash
# Times dgxconv on 1000 full-page drawings beside netpbm (one process per file) and Pillow (one
# process for all), both directions, in one run: bash bench/dgxconv_vs_peers.sh [BUILD] [COUNT]
# PEERS=0 leaves the peers out, for batches too large to wait for netpbm.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
count=${2:-1000}
dgxconv=$build/bin/dgxconv
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$root/scripts/make_samples.py" --batch "$count" "$work/in" --pbm
mkdir -p "$work"/{dgx1,dgxn,netpbm,pillow,back1,backn,netpbm-back,pillow-back}
jobs=$(nproc); [ "$jobs" -gt 8 ] && jobs=8
page_bytes=$((80 * 768 * count))

report() {  # name seconds
  awk -v n="$1" -v s="$2" -v c="$count" -v b="$page_bytes" \
    'BEGIN { printf "| %-34s | %8.3f | %9.0f | %8.1f |\n", n, s, c / s, b / s / 1e6 }'
}
timed() {  # name command...
  local name=$1; shift
  local start end
  sync  # what earlier routes left to write out is not written during this one
  # The shell's own clock: reading it starts no process, so none is timed with the route.
  start=$EPOCHREALTIME; "$@"; end=$EPOCHREALTIME
  report "$name" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')"
}
netpbm_encode() { for f in "$work"/in/*.PBM; do ppmtopcx "$f" > "$work/netpbm/$(basename "$f" .PBM).PCX" 2>/dev/null; done; }
netpbm_decode() { for f in "$work"/netpbm/*.PCX; do pcxtoppm "$f" > "$work/netpbm-back/$(basename "$f" .PCX).PPM" 2>/dev/null; done; }
pillow() {  # from-folder from-ext to-folder to-ext
  /usr/bin/python3 -c "
import sys, glob, os
from PIL import Image
for f in sorted(glob.glob(os.path.join(sys.argv[1], '*.' + sys.argv[2]))):
    Image.open(f).save(os.path.join(sys.argv[3], os.path.basename(f).rsplit('.', 1)[0] + '.' + sys.argv[4]))
" "$@"
}

echo "$count full pages of 80x96 cells (640x768, $((page_bytes / count)) page bytes each), $jobs jobs for -j"
echo
echo "| route                              |        s |   files/s | MB/s page |"
echo "|------------------------------------|----------|-----------|-----------|"
timed "dgxconv to-pcx, 1 thread" "$dgxconv" to-pcx -j 1 -d "$work/dgx1" "$work"/in/*.DGX
for j in 2 4 8; do
  [ "$j" -gt "$jobs" ] && break
  rm -rf "$work/dgxn"; mkdir "$work/dgxn"
  timed "dgxconv to-pcx, -j $j" "$dgxconv" to-pcx -j "$j" -d "$work/dgxn" "$work"/in/*.DGX
done
if [ "${PEERS:-1}" != 0 ]; then
  timed "netpbm ppmtopcx, per file" netpbm_encode
  timed "Pillow PBM to PCX, one process" pillow "$work/in" PBM "$work/pillow" PCX
fi
timed "dgxconv to-dgx, 1 thread" "$dgxconv" to-dgx -j 1 -d "$work/back1" "$work"/dgx1/*.PCX
for j in 2 4 8; do
  [ "$j" -gt "$jobs" ] && break
  rm -rf "$work/backn"; mkdir "$work/backn"
  timed "dgxconv to-dgx, -j $j" "$dgxconv" to-dgx -j "$j" -d "$work/backn" "$work"/dgx1/*.PCX
done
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
