#!/bin/bash
# Compaction of a generated ~1 GiB folder with 10% of its messages marked
# deleted, against cp + sync of the same file, in one run. With --msf an
# index as Thunderbird keeps one lies beside the folder (one row per kept
# message, the state also in the header lines: the normal case), so the
# compaction reads it and checks it holds nothing the file does not before
# it copies. Each of REPEATS rounds starts from the same pristine copy, in
# the page cache, and times cp, cp + sync and our compaction (scan, index,
# rewrite, fsync) back to back; the ratio of each round is printed with the
# compaction's CPU time (user + system, steadier than the clock on a busy
# machine), then the best and the median. With --msf each round also
# compacts without the index, and the index's share is given both ways.
#
#   bench/compact.sh [path/to/quorvane-cli] [SIZE, default 1G] [--msf] [REPEATS, default 3]
# Environment: MAKE_STORE (default build/tools/make-store), BENCH_DIR.
# Goals: 1.2 x cp + sync; with --msf the index work at most 10% of the time.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-${QUORVANE_CLI:-$here/build/cli/quorvane-cli}}
size=${2:-1G}
with_msf=${3:-}
repeats=${4:-3}
make_store=${MAKE_STORE:-$here/build/tools/make-store}
[ -x "$cli" ] || { echo "no quorvane-cli at $cli (pass its path)" >&2; exit 2; }
[ -x "$make_store" ] || { echo "no generator at $make_store; build it (cmake --build build --target make-store) or set MAKE_STORE" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed (Debian package time)" >&2; exit 2; }

work=$(mktemp -d "${BENCH_DIR:-/tmp}/quorvane-bench-compact-XXXXXX")
trap 'rm -rf "$work"' EXIT
# A home of its own: a rewrite records its kept original in the home's
# data directory, and the user's own list must not collect the bench's.
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
mkdir -p "$work/pristine" "$work/tmp"

"$make_store" --size "$size" --deleted-ratio 0.1 --seed 1 -q --manifest "$work/manifest" "$work/pristine/Inbox"
if [ "$with_msf" = --msf ]; then
  python3 "$here/bench/write_msf.py" "$work/manifest" "$work/pristine/Inbox"
fi
bytes=$(stat -c %s "$work/pristine/Inbox")

now() { date +%s%N; }
# The compaction, its CPU seconds (user + system) left in $work/cpu.
compact() {
  TMPDIR="$work/tmp" /usr/bin/time -f '%U %S' -o "$work/time" "$cli" --local-folders "$work/lf" --folder Inbox \
    --no-recursive --backup-mode temp --debuglevel 0 compact > /dev/null
  awk '{printf "%.2f", $1 + $2}' "$work/time" > "$work/cpu"
}
ratios=()
cpus=()
cpus_without=()
for round in $(seq 1 "$repeats"); do
  rm -rf "$work/lf" "$work/tmp"/*
  mkdir -p "$work/lf"
  cp -p "$work/pristine/"* "$work/lf/"
  sync
  # Both contenders start from a file in the page cache.
  cat "$work/lf/Inbox" > /dev/null
  load=$(cut -d' ' -f1 /proc/loadavg)
  t0=$(now)
  cp "$work/lf/Inbox" "$work/copy"
  t1=$(now)
  sync "$work/copy"
  t2=$(now)
  rm -f "$work/copy"
  sync
  t3=$(now)
  compact
  t4=$(now)
  cpu=$(cat "$work/cpu")
  cpus+=("$cpu")
  ratio=$(awk -v a=$((t2 - t0)) -v b=$((t4 - t3)) 'BEGIN {printf "%.3f", b / a}')
  ratios+=("$ratio")
  awk -v c=$((t1 - t0)) -v s=$((t2 - t0)) -v o=$((t4 - t3)) -v r="$ratio" -v l="$load" -v n="$round" -v u="$cpu" 'BEGIN {
    printf "round %d (load %s): cp %.2f s, cp + sync %.2f s, compact %.2f s (cpu %.2f s), ratio %s\n", n, l, c / 1e9, s / 1e9, o / 1e9, u, r
  }'
  if [ "$with_msf" = --msf ]; then
    # The same compaction without the index: the difference is what
    # reading the index and checking it against the file cost.
    rm -rf "$work/lf" "$work/tmp"/*
    mkdir -p "$work/lf"
    cp -p "$work/pristine/Inbox" "$work/lf/"
    sync
    cat "$work/lf/Inbox" > /dev/null
    t5=$(now)
    compact
    t6=$(now)
    cpu_without=$(cat "$work/cpu")
    cpus_without+=("$cpu_without")
    awk -v w=$((t4 - t3)) -v wo=$((t6 - t5)) -v uo="$cpu_without" 'BEGIN {
      printf "         without the index: compact %.2f s (cpu %.2f s); the index took %.2f s, %.0f%% of the compaction\n", wo / 1e9, uo, (w - wo) / 1e9, (w - wo) * 100 / w
    }'
  fi
done
after=$(stat -c %s "$work/lf/Inbox")
sorted=$(printf '%s\n' "${ratios[@]}" | sort -n)
awk -v b="$bytes" -v a="$after" -v m="$with_msf" 'BEGIN {
  printf "folder: %.0f MiB, after compaction %.0f MiB%s\n", b / 1048576, a / 1048576, m == "--msf" ? ", with an index beside it" : ""
}'
echo "ratio to cp + sync: best $(echo "$sorted" | head -1), median $(echo "$sorted" | sed -n "$(( (repeats + 1) / 2 ))p") (goal <= 1.2)"
if [ "$with_msf" = --msf ]; then
  # The lowest CPU time of each kind is the one the other builds on the
  # machine disturbed least.
  least=$(printf '%s\n' "${cpus[@]}" | sort -n | head -1)
  least_without=$(printf '%s\n' "${cpus_without[@]}" | sort -n | head -1)
  awk -v u="$least" -v uo="$least_without" 'BEGIN {
    printf "the index, from the lowest cpu times: %.2f s of %.2f s, %.1f%% of the compaction (goal <= 10%%)\n", u - uo, u, (u - uo) * 100 / u
  }'
fi
