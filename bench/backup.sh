#!/bin/bash
# Backup speed and archive size against Info-ZIP's `zip -6 -r` on the same
# mbox files, in one run on the same (cached) data; then unzip -t and
# every entry compared byte for byte with its folder file.
#   bench/backup.sh [BUILD_DIR] [SIZE] [one|tree]   defaults: build, 1G, one
# "one" backs up a single folder file of SIZE, "tree" a store of six.
# Goal: time ratio <= 0.35 (the blocks are deflated on every core), archive
# at most 1.01 x zip's. With the machine shared, the load is printed too.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
size=${2:-1G}
shape=${3:-one}
cli=$build/cli/quorvane-cli
make_store=${MAKE_STORE:-$build/tools/make-store}
[ -x "$cli" ] || { echo "no $cli; build quorvane-cli first" >&2; exit 2; }
[ -x "$make_store" ] || { echo "no generator at $make_store; build it (cmake --build build --target make-store) or set MAKE_STORE" >&2; exit 2; }
command -v zip >/dev/null || { echo "zip is not installed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-bench-backup-XXXXXX")
trap 'rm -rf "$work"' EXIT
store="$work/Local Folders"
mkdir -p "$work/ours" "$work/ref"

echo "generating a $size store ($shape) in $work ..."
if [ "$shape" = tree ]; then
  "$make_store" --tree --size "$size" --seed 7 -q "$store"
else
  mkdir -p "$store"
  "$make_store" --size "$size" --seed 7 -q "$store/Inbox"
fi
# Warm the page cache for both contenders alike.
cat "$store"/* "$store"/*.sbd/* "$store"/*.sbd/*.sbd/* >/dev/null 2>&1 || true

now() { date +%s.%N; }

load=$(cut -d' ' -f1-3 /proc/loadavg)
t0=$(now)
(cd "$work" && zip -6 -r -q "$work/ref/ref.zip" "Local Folders" -x '*.msf')
t1=$(now)
"$cli" --local-folders "$store" backup --to "$work/ours" >"$work/ours.log"
t2=$(now)

ours_zip=$(ls "$work"/ours/*.zip)
unzip -tq "$ours_zip" >/dev/null || { echo "our archive fails unzip -t" >&2; exit 1; }
# Entry names are relative to the directory that holds Local Folders.
entries=0
while IFS= read -r entry; do
  unzip -p "$ours_zip" "$entry" | cmp -s - "$work/$entry" || { echo "entry $entry differs from its file" >&2; exit 1; }
  entries=$((entries + 1))
done < <(unzip -Z1 "$ours_zip")

input=$(find "$store" -type f ! -name '*.msf' -printf '%s\n' | awk '{s+=$1} END {print s}')
ref_size=$(stat -c %s "$work/ref/ref.zip")
our_size=$(stat -c %s "$ours_zip")
awk -v a="$t0" -v b="$t1" -v c="$t2" -v rs="$ref_size" -v os="$our_size" -v total="$input" -v l="$load" \
  -v n="$entries" 'BEGIN {
  zt = b - a; ot = c - b;
  printf "input           %d bytes, %d entries, each read back byte for byte\n", total, n;
  printf "load            %s (1, 5, 15 min; 2 cores)\n", l;
  printf "zip -6 -r       %.2f s  %d bytes\n", zt, rs;
  printf "quorvane backup %.2f s  %d bytes\n", ot, os;
  printf "time ratio      %.3f (goal <= 0.35)\n", ot / zt;
  printf "size ratio      %.4f (goal <= 1.01)\n", os / rs;
}'
