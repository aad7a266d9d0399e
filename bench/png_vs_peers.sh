#!/usr/bin/env bash
# Times dgxconv to-png and from-png on 1000 full-page drawings beside netpbm (pnmtopng and
# pngtopnm, one process per file) and Pillow (one process for all), in one run, and compares the
# sizes of the PNG files; then each kind of page (bench/page_kinds.py: line art, text, dense cells,
# checkers, stripes, bands, hatching) beside Pillow's file for it, the writer in process beside
# libdeflate alone, and the cost against the page's height: bash bench/png_vs_peers.sh [BUILD] [COUNT]
# PEERS=0 leaves the peers out.
set -euo pipefail
build=${1:-$(cd "$(dirname "$0")/.." && pwd)/build}
count=${2:-1000}
source "$(dirname "$0")/batch_common.sh"
mkdir -p "$work"/{png1,pngn,netpbm,pillow,back1,backn,netpbm-back,pillow-back}

report() {  # name seconds
  awk -v n="$1" -v s="$2" -v c="$count" 'BEGIN { printf "| %-36s | %8.3f | %9.0f |\n", n, s, c / s }'
  [ "$1" = "dgxconv to-png, 1 thread" ] && to_png_seconds=$2
  return 0
}
netpbm_encode() { for f in "$work"/in/*.PBM; do pnmtopng "$f" > "$work/netpbm/$(basename "$f" .PBM).PNG" 2>/dev/null; done; }
netpbm_decode() { for f in "$work"/png1/*.PNG; do pngtopnm "$f" > "$work/netpbm-back/$(basename "$f" .PNG).PBM" 2>/dev/null; done; }
total_bytes() { cat "$1"/*.PNG | wc -c; }

echo "$count full pages of 80x96 cells (640x768 pixels), $jobs jobs for -j"
echo
echo "| route                                |        s |   files/s |"
echo "|--------------------------------------|----------|-----------|"
dgxconv_routes to-png "$work/png1" "$work/pngn" "$work"/in/*.DGX
if [ "${PEERS:-1}" != 0 ]; then
  timed "netpbm pnmtopng, per file" netpbm_encode
  timed "Pillow PBM to PNG, one process" pillow "$work/in" PBM "$work/pillow" PNG
fi
dgxconv_routes from-png "$work/back1" "$work/backn" "$work"/png1/*.PNG
if [ "${PEERS:-1}" != 0 ]; then
  timed "netpbm pngtopnm, per file" netpbm_decode
  timed "Pillow PNG to PBM, one process" pillow "$work/png1" PNG "$work/pillow-back" PBM
fi
echo
cmp -s <(cat "$work"/png1/*) <(cat "$work"/pngn/*) && echo "to-png -j output identical to 1 thread"
cmp -s <(cat "$work"/back1/*) <(cat "$work"/backn/*) && echo "from-png -j output identical to 1 thread"
same=0
for f in "$work"/in/*.DGX; do cmp -s "$f" "$work/back1/$(basename "$f")" && same=$((same + 1)); done
echo "round trip drawing to PNG to drawing: $same of $count drawings back byte for byte"
echo
echo "| PNG files of the $count pages | bytes | per page | vs Pillow |"
echo "|---|---|---|---|"
ours=$(total_bytes "$work/png1")
if [ "${PEERS:-1}" != 0 ]; then
  pillow_bytes=$(total_bytes "$work/pillow")
  for route in "dgxconv to-png:png1" "Pillow default:pillow" "netpbm pnmtopng:netpbm"; do
    bytes=$(total_bytes "$work/${route#*:}")
    awk -v n="${route%%:*}" -v b="$bytes" -v c="$count" -v p="$pillow_bytes" \
      'BEGIN { printf "| %s | %d | %.0f | %.2f |\n", n, b, b / c, b / p }'
  done
  larger=0
  for f in "$work"/png1/*.PNG; do
    [ "$(stat -c %s "$f")" -gt "$(stat -c %s "$work/pillow/$(basename "$f")")" ] && larger=$((larger + 1))
  done
  echo
  echo "files larger than Pillow's for the same page: $larger of $count"
else
  echo "| dgxconv to-png | $ours | $((ours / count)) | |"
fi

# The writer in process on the same pages, beside libdeflate alone on their unfiltered lines: what
# dgxconv's one thread adds to that is the file system.
bench=$build/bin/png_writer_bench
echo
echo "| the $count pages | write_png, pages/s (min / median / max) | libdeflate level 7 alone | alone / ours | us a page | us a cell row |"
echo "|---|---|---|---|---|---|"
"$bench" --batch "$work"/in/*.DGX | tee "$work/in-process"
awk -v s="$to_png_seconds" -v c="$count" -F'|' '{ split($4, alone, "/"); printf "\ndgxconv to-png, 1 thread, at %.2f of libdeflate alone on the same pages\n", c / s / alone[2] }' "$work/in-process"

/usr/bin/python3 "$root/bench/page_kinds.py" "$work/pages"
mkdir -p "$work"/{kinds-ours,kinds-pillow}
"$dgxconv" to-png -d "$work/kinds-ours" "$work"/pages/kinds/*.DGX
echo
echo "| page kind | dgxconv to-png | Pillow default | vs Pillow |"
echo "|---|---|---|---|"
if [ "${PEERS:-1}" != 0 ]; then
  pillow "$work/pages/kinds" PBM "$work/kinds-pillow" PNG
fi
larger=0 kinds=0
for f in "$work"/kinds-ours/*.PNG; do
  name=$(basename "$f" .PNG) ours=$(stat -c %s "$f") kinds=$((kinds + 1))
  if [ -f "$work/kinds-pillow/$name.PNG" ]; then
    theirs=$(stat -c %s "$work/kinds-pillow/$name.PNG")
    [ "$ours" -gt "$theirs" ] && larger=$((larger + 1))
    awk -v n="$name" -v o="$ours" -v p="$theirs" 'BEGIN { printf "| %s | %d | %d | %.3f |\n", n, o, p, o / p }'
  else
    echo "| $name | $ours | | |"
  fi
done
[ "${PEERS:-1}" != 0 ] && echo && echo "kinds of page whose file is larger than Pillow's: $larger of $kinds"
echo
echo "Each kind's page written again and again (faster than distinct pages would be):"
echo
"$bench" "$work"/pages/kinds/*.DGX

echo
echo "Against the page's height (16 distinct pages each, every page once a round):"
echo
echo "| pages | write_png, pages/s (min / median / max) | libdeflate level 7 alone | alone / ours | us a page | us a cell row |"
echo "|---|---|---|---|---|---|"
for kind in DENSE LINE-ART; do
  for rows in 24 48 96; do "$bench" --batch "$work/pages/heights/$kind-$rows-ROWS-"*.DGX | sed "s/^| 16 pages/| 16 $kind pages/"; done
done
echo
echo "libdeflate alone on the same pages in pieces of 24 cell rows, each a call of its own: what"
echo "full flushes would give, were there a way to join them (libdeflate ends every call with a final block):"
echo
echo "| pages | whole, us a page | bytes | in pieces, us a page | bytes | size | its decompressor, the pieces joined |"
echo "|---|---|---|---|---|---|---|"
for kind in DENSE LINE-ART; do
  for rows in 24 48 96; do "$bench" --pieces 24 "$work/pages/heights/$kind-$rows-ROWS-"*.DGX | sed "s/^| 16 pages/| 16 $kind pages/"; done
done
