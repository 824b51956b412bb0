#!/bin/bash
# Compaction of a generated ~1 GiB folder with 10% of its messages marked
# deleted, against cp of the same file, in one run. Prints both times and
# the ratio (goal: at most 1.5). The compaction scans the folder, writes
# the new file and forces it to disk, so cp is measured both as is and
# followed by a sync of the copy. The default backup mode keeps the
# original in $TMPDIR (here on the same file system, so it is renamed).
#
#   bench/compact.sh [path/to/quorvane-cli] [size, default 1G]
# Environment: MAKE_STORE, the test-store generator (default build/tools/make-store).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-${QUORVANE_CLI:-$here/build/cli/quorvane-cli}}
size=${2:-1G}
make_store=${MAKE_STORE:-$here/build/tools/make-store}
[ -x "$cli" ] || { echo "no quorvane-cli at $cli (pass its path)" >&2; exit 2; }
[ -x "$make_store" ] || { echo "no generator at $make_store; build it (cmake --build build --target make-store) or set MAKE_STORE" >&2; exit 2; }

work=$(mktemp -d /tmp/quorvane-bench-compact-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lf" "$work/tmp"

"$make_store" --size "$size" --deleted-ratio 0.1 --seed 1 -q "$work/lf/Inbox"
bytes=$(stat -c %s "$work/lf/Inbox")
# Both contenders start from a file in the page cache.
cat "$work/lf/Inbox" > /dev/null

now() { date +%s.%N; }

t0=$(now)
cp "$work/lf/Inbox" "$work/copy"
t1=$(now)
sync "$work/copy"
t2=$(now)
rm -f "$work/copy"

t3=$(now)
TMPDIR="$work/tmp" "$cli" --local-folders "$work/lf" --folder Inbox --no-recursive \
  --backup-mode temp --debuglevel 0 compact > /dev/null
t4=$(now)
after=$(stat -c %s "$work/lf/Inbox")

awk -v b="$bytes" -v a="$after" -v t0="$t0" -v t1="$t1" -v t2="$t2" -v t3="$t3" -v t4="$t4" 'BEGIN {
  cp = t1 - t0; cps = t2 - t0; ours = t4 - t3
  printf "folder: %.0f MiB, after compaction %.0f MiB\n", b / 1048576, a / 1048576
  printf "cp:               %7.2f s\n", cp
  printf "cp + sync:        %7.2f s\n", cps
  printf "quorvane compact: %7.2f s (scan, rewrite, fsync)\n", ours
  printf "ratio to cp:        %.2f\n", ours / cp
  printf "ratio to cp + sync: %.2f\n", ours / cps
}'
