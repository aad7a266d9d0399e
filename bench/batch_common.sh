# What the batch benchmarks share, sourced by them after setting `count` and `build`: a
# folder of `count` full-page drawings (and their PBM twins), the timer that prints a row,
# Pillow's one-process route, and dgxconv's route at one thread and at -j 2, 4 and 8.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dgxconv=$build/bin/dgxconv
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$root/scripts/make_samples.py" --batch "$count" "$work/in" --pbm
jobs=$(nproc); [ "$jobs" -gt 8 ] && jobs=8

# Every input read once before a route: each route then finds them in the page cache, and read
# already (the first read of a file written since its access time was set writes that time anew).
warm() { cat "$@" > /dev/null; }

# `report NAME SECONDS` prints a row; each script defines it for its own columns.
timed() {  # name command...
  local name=$1; shift
  local start end
  sync  # what earlier routes left to write out is not written during this one
  # The shell's own clock: reading it starts no process, so none is timed with the route.
  start=$EPOCHREALTIME; "$@"; end=$EPOCHREALTIME
  report "$name" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')"
}

pillow() {  # from-folder from-ext to-folder to-ext
  /usr/bin/python3 -c "
import sys, glob, os
from PIL import Image
for f in sorted(glob.glob(os.path.join(sys.argv[1], '*.' + sys.argv[2]))):
    Image.open(f).save(os.path.join(sys.argv[3], os.path.basename(f).rsplit('.', 1)[0] + '.' + sys.argv[4]))
" "$@"
}

# One subcommand over every file of a folder: into ONE at one thread, then into MANY (made
# afresh) at each job count this machine has room for.
dgxconv_routes() {  # subcommand one-folder many-folder inputs...
  local subcommand=$1 one=$2 many=$3; shift 3
  warm "$@"
  timed "dgxconv $subcommand, 1 thread" "$dgxconv" "$subcommand" -j 1 -d "$one" "$@"
  for j in 2 4 8; do
    [ "$j" -gt "$jobs" ] && break
    rm -rf "$many"; mkdir "$many"
    warm "$@"
    timed "dgxconv $subcommand, -j $j" "$dgxconv" "$subcommand" -j "$j" -d "$many" "$@"
  done
}
