#!/usr/bin/env bash
# Runs every fuzz target of the fuzz build for SECONDS each (default 600): bash fuzz/run.sh [SECONDS]
set -euo pipefail
seconds=${1:-600}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
status=0
for target in "$build"/bin/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  echo "== $name for $seconds s"
  "$target" -max_total_time="$seconds" -rss_limit_mb=1024 "$corpus" "$root/tests/data/good" "$root/tests/data/bad" || status=1
done
exit $status
