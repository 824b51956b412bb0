#!/bin/bash
# Split of a generated ~1 GiB folder into folders of at most 300M, against
# cp + sync of the same bytes, in one run. The split writes every byte once
# (the new folders and the rewritten folder), forces each file to disk and
# keeps the original as a second name; cp + sync writes the same bytes once.
# Each of REPEATS rounds starts from the same pristine copy, in the page
# cache, and times cp + sync and our split (scan, new folders, rewrite,
# fsyncs) back to back; the ratio of each round is printed with the split's
# CPU time, then the best and the median.
#
#   bench/split.sh [path/to/quorvane-cli] [SIZE, default 1G] [REPEATS, default 3]
# Environment: MAKE_STORE (default build/tools/make-store), BENCH_DIR.
# Goal: 1.5 x cp + sync.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-${QUORVANE_CLI:-$here/build/cli/quorvane-cli}}
size=${2:-1G}
repeats=${3:-3}
make_store=${MAKE_STORE:-$here/build/tools/make-store}
[ -x "$cli" ] || { echo "no quorvane-cli at $cli (pass its path)" >&2; exit 2; }
[ -x "$make_store" ] || { echo "no generator at $make_store; build it (cmake --build build --target make-store) or set MAKE_STORE" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed (Debian package time)" >&2; exit 2; }

work=$(mktemp -d "${BENCH_DIR:-/tmp}/quorvane-bench-split-XXXXXX")
trap 'rm -rf "$work"' EXIT
# A home of its own: the split records its kept original in the home's
# data directory, and the user's own list must not collect the bench's.
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME" "$work/pristine" "$work/tmp"

"$make_store" --size "$size" --seed 1 -q "$work/pristine/Inbox"
bytes=$(stat -c %s "$work/pristine/Inbox")

now() { date +%s%N; }
ratios=()
for round in $(seq 1 "$repeats"); do
  rm -rf "$work/lf" "$work/tmp"/* "$HOME/.local"
  mkdir -p "$work/lf"
  cp -p "$work/pristine/Inbox" "$work/lf/"
  sync
  cat "$work/lf/Inbox" > /dev/null
  load=$(cut -d' ' -f1 /proc/loadavg)
  t0=$(now)
  cp "$work/lf/Inbox" "$work/copy"
  sync "$work/copy"
  t1=$(now)
  rm -f "$work/copy"
  sync
  t2=$(now)
  TMPDIR="$work/tmp" /usr/bin/time -f '%U %S' -o "$work/time" "$cli" --local-folders "$work/lf" --folder Inbox \
    --no-recursive --backup-mode same --debuglevel 0 split --max-size 300M > /dev/null
  t3=$(now)
  cpu=$(awk '{printf "%.2f", $1 + $2}' "$work/time")
  ratio=$(awk -v a=$((t1 - t0)) -v b=$((t3 - t2)) 'BEGIN {printf "%.3f", b / a}')
  ratios+=("$ratio")
  awk -v s=$((t1 - t0)) -v o=$((t3 - t2)) -v r="$ratio" -v l="$load" -v n="$round" -v u="$cpu" 'BEGIN {
    printf "round %d (load %s): cp + sync %.2f s, split %.2f s (cpu %.2f s), ratio %s\n", n, l, s / 1e9, o / 1e9, u, r
  }'
done
pieces=$(find "$work/lf" -maxdepth 1 -name 'Inbox*' ! -name '*_beforesplit_*' ! -name '*.msf' | wc -l)
sorted=$(printf '%s\n' "${ratios[@]}" | sort -n)
awk -v b="$bytes" -v p="$pieces" 'BEGIN { printf "folder: %.0f MiB, split into %d folders\n", b / 1048576, p }'
echo "ratio to cp + sync: best $(echo "$sorted" | head -1), median $(echo "$sorted" | sed -n "$(( (repeats + 1) / 2 ))p") (goal <= 1.5)"
