#!/usr/bin/env bash
# Scan speed over many small folders: `quorvane-cli scan` of a store of
# 2,000 folder files of about 200 KB each (400 MB) against `wc -l` over the
# same files, warm cache, best of 3 each. What a run costs per folder
# (opening the file, buffers, records) shows here, not in bench/scan.sh.
# Prints wall and CPU (user + system) times and their ratios, and the load
# of the machine, since a shared machine makes wall times swing.
#
#   bench/scan_many.sh [FOLDERS] [SIZE]     defaults: 2000, 200K
#
# Environment: QUORVANE_CLI (default build/cli/quorvane-cli), MAKE_STORE
# (default build/tools/make-store), BENCH_DIR (where the data goes, default
# $TMPDIR or /tmp). Goal: ratio <= 2.0.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
folders=${1:-2000}
size=${2:-200K}
cli=${QUORVANE_CLI:-$root/build/cli/quorvane-cli}
make_store=${MAKE_STORE:-$root/build/tools/make-store}
[ -x "$cli" ] || { echo "no $cli; build first or set QUORVANE_CLI" >&2; exit 2; }
[ -x "$make_store" ] || { echo "no generator at $make_store; build it (cmake --build build --target make-store) or set MAKE_STORE" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time missing (tools/setup.sh installs it)" >&2; exit 2; }

work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/quorvane-bench-scan-many.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A home of its own: a rewrite records its kept original in the home's
# data directory, and the user's own list must not collect the bench's.
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
lf="$work/Local Folders"
mkdir -p "$lf"
echo "generating $folders folders of $size ..." >&2
# A few distinct folders, copied: the generator's start-up would otherwise
# cost more than the data.
for i in $(seq 0 9); do "$make_store" -q --size "$size" --seed $((i + 1)) "$work/seed$i"; done
for i in $(seq -w 0 $((folders - 1))); do cp "$work/seed$((10#$i % 10))" "$lf/Folder$i"; done
rm -f "$work"/seed*
bytes=$(find "$lf" -type f -printf '%s\n' | awk '{s += $1} END {print s}')

# "wall cpu" seconds of one run of "$@", output discarded
measure() {
  /usr/bin/time -f '%e %U %S' -o "$work/t" "$@" > /dev/null
  awk '{printf "%s %.3f\n", $1, $2 + $3}' "$work/t"
}
best_of_3() {
  local best_wall="" best_cpu="" w c
  for _ in 1 2 3; do
    read -r w c < <(measure "$@")
    if [ -z "$best_wall" ] || awk -v a="$w" -v b="$best_wall" 'BEGIN {exit !(a < b)}'; then best_wall=$w; fi
    if [ -z "$best_cpu" ] || awk -v a="$c" -v b="$best_cpu" 'BEGIN {exit !(a < b)}'; then best_cpu=$c; fi
  done
  echo "$best_wall $best_cpu"
}

find "$lf" -type f -exec cat {} + > /dev/null  # warm the cache
load=$(cut -d' ' -f1-3 /proc/loadavg)
read -r wc_wall wc_cpu < <(best_of_3 find "$lf" -type f -exec wc -l {} +)
read -r scan_wall scan_cpu < <(best_of_3 "$cli" --local-folders "$lf" --debuglevel 0 scan)
summary=$("$cli" --local-folders "$lf" scan | grep '^Scanned ')

awk -v b="$bytes" -v n="$folders" -v ww="$wc_wall" -v wc="$wc_cpu" -v sw="$scan_wall" -v sc="$scan_cpu" \
  -v s="$summary" -v l="$load" 'BEGIN {
  printf "store:       %d folders, %.0f MB; %s\n", n, b / 1e6, s
  printf "load:        %s (1, 5, 15 min; 2 cores)\n", l
  printf "%-12s %8s %8s\n", "", "wall s", "cpu s"
  printf "%-12s %8.2f %8.2f\n", "wc -l", ww, wc
  printf "%-12s %8.2f %8.2f\n", "scan", sw, sc
  printf "ratio        %8.2f %8.2f   (goal <= 2.0)\n", sw / ww, sc / wc
}'
