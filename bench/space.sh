#!/usr/bin/env bash
# The space report against the scan it is built on: `quorvane-cli space`
# and `quorvane-cli scan` on the same data in one run, on one folder of
# 1 GiB and on a store of 2,000 folders, warm cache, best of 3 each. Prints
# wall and CPU (user + system) times, the peak memory (maximum resident
# set) of each, and their ratios. Goal: time ratio <= 1.3, memory ratio
# about 1 (the report keeps nothing per message beyond the scan's records).
#
#   bench/space.sh [SIZE] [FOLDERS]     defaults: 1G, 2000
#
# Environment: QUORVANE_CLI (default build/cli/quorvane-cli), MAKE_STORE
# (default build/tools/make-store), BENCH_DIR (where the data goes, default
# $TMPDIR or /tmp).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
size=${1:-1G}
folders=${2:-2000}
cli=${QUORVANE_CLI:-$root/build/cli/quorvane-cli}
make_store=${MAKE_STORE:-$root/build/tools/make-store}
[ -x "$cli" ] || { echo "no $cli; build first or set QUORVANE_CLI" >&2; exit 2; }
[ -x "$make_store" ] || { echo "no generator at $make_store; build it or set MAKE_STORE" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time missing (tools/setup.sh installs it)" >&2; exit 2; }

work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/quorvane-bench-space.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A home of its own: a rewrite records its kept original in the home's
# data directory, and the user's own list must not collect the bench's.
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"

# "wall cpu maxrss_kb" of one run of "$@", output discarded
measure() {
  /usr/bin/time -f '%e %U %S %M' -o "$work/t" "$@" > /dev/null
  awk '{printf "%s %.3f %s\n", $1, $2 + $3, $4}' "$work/t"
}
best_of_3() {
  local best_wall="" best_cpu="" best_rss="" w c m
  for _ in 1 2 3; do
    read -r w c m < <(measure "$@")
    if [ -z "$best_wall" ] || awk -v a="$w" -v b="$best_wall" 'BEGIN {exit !(a < b)}'; then best_wall=$w; fi
    if [ -z "$best_cpu" ] || awk -v a="$c" -v b="$best_cpu" 'BEGIN {exit !(a < b)}'; then best_cpu=$c; fi
    if [ -z "$best_rss" ] || [ "$m" -lt "$best_rss" ]; then best_rss=$m; fi
  done
  echo "$best_wall $best_cpu $best_rss"
}

compare() {
  local name=$1 lf=$2
  find "$lf" -type f -exec cat {} + > /dev/null  # warm the cache
  local load scan_wall scan_cpu scan_rss space_wall space_cpu space_rss
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  read -r scan_wall scan_cpu scan_rss < <(best_of_3 "$cli" --local-folders "$lf" --no-progress --debuglevel 0 scan)
  read -r space_wall space_cpu space_rss < <(best_of_3 "$cli" --local-folders "$lf" --no-progress --debuglevel 0 space)
  awk -v n="$name" -v sw="$scan_wall" -v sc="$scan_cpu" -v sm="$scan_rss" -v pw="$space_wall" -v pc="$space_cpu" \
    -v pm="$space_rss" -v l="$load" 'BEGIN {
    printf "%s (load %s)\n", n, l
    printf "  scan:   %6.2f s wall, %6.2f s cpu, %7.1f MB peak\n", sw, sc, sm / 1024
    printf "  space:  %6.2f s wall, %6.2f s cpu, %7.1f MB peak\n", pw, pc, pm / 1024
    printf "  ratio:  %6.2f wall, %6.2f cpu, %6.2f memory (goal: time <= 1.3)\n", pw / sw, (sc > 0 ? pc / sc : 0), pm / sm
  }'
}

one="$work/one"
mkdir -p "$one"
echo "generating one folder of $size ..." >&2
"$make_store" -q --size "$size" --seed 36 "$one/Inbox"
compare "one folder of $size" "$one"
rm -rf "$one"

many="$work/many"
mkdir -p "$many"
echo "generating $folders folders of 200K ..." >&2
for i in $(seq 0 9); do "$make_store" -q --size 200K --seed $((i + 1)) "$work/seed$i"; done
for i in $(seq -w 0 $((folders - 1))); do cp "$work/seed$((10#$i % 10))" "$many/Folder$i"; done
rm -f "$work"/seed*
compare "$folders folders of 200K" "$many"
