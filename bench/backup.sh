#!/bin/bash
# Backup speed and archive size against Info-ZIP's `zip -6 -r` on the same
# mbox files, in one run on the same (cached) data.
#   bench/backup.sh [BUILD_DIR] [SIZE]     defaults: build, 1G
# Goal: time ratio <= 0.9, size ratio within 1% of zip's.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
size=${2:-1G}
cli=$build/cli/quorvane-cli
make_store=${MAKE_STORE:-$build/tools/make-store}
[ -x "$cli" ] || { echo "no $cli; build quorvane-cli first" >&2; exit 2; }
[ -x "$make_store" ] || { echo "no generator at $make_store; build it (cmake --build build --target make-store) or set MAKE_STORE" >&2; exit 2; }
command -v zip >/dev/null || { echo "zip is not installed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-bench-backup-XXXXXX")
trap 'rm -rf "$work"' EXIT
store="$work/Local Folders"
mkdir -p "$work/ours" "$work/ref"

echo "generating a $size store in $work ..."
"$make_store" --tree --size "$size" --seed 7 -q "$store"
# Warm the page cache for both contenders alike.
cat "$store"/* "$store"/*.sbd/* "$store"/*.sbd/*.sbd/* >/dev/null 2>&1 || true

now() { date +%s.%N; }

t0=$(now)
(cd "$work" && zip -6 -r -q "$work/ref/ref.zip" "Local Folders" -x '*.msf')
t1=$(now)
"$cli" --local-folders "$store" backup --to "$work/ours" >"$work/ours.log"
t2=$(now)

ours_zip=$(ls "$work"/ours/*.zip)
unzip -tq "$ours_zip" >/dev/null || { echo "our archive fails unzip -t" >&2; exit 1; }

input=$(find "$store" -type f ! -name '*.msf' -printf '%s\n' | awk '{s+=$1} END {print s}')
ref_size=$(stat -c %s "$work/ref/ref.zip")
our_size=$(stat -c %s "$ours_zip")
awk -v a="$t0" -v b="$t1" -v c="$t2" -v rs="$ref_size" -v os="$our_size" -v total="$input" 'BEGIN {
  zt = b - a; ot = c - b;
  printf "input           %d bytes\n", total;
  printf "zip -6 -r       %.2f s  %d bytes\n", zt, rs;
  printf "quorvane backup %.2f s  %d bytes\n", ot, os;
  printf "time ratio      %.3f (goal <= 0.9)\n", ot / zt;
  printf "size ratio      %.4f (goal within 1%%)\n", os / rs;
}'
