#!/usr/bin/env bash
# Check speed: `quorvane-cli check` against `quorvane-cli scan` on the same
# store, warm cache, best of 3 each, in two cases: one folder file of about
# 1 GiB (the bytes), and 3,000 small folder files (what a check costs per
# folder: opening it, its buffers, its index, the files beside it). Prints
# the ratio check/scan of each (goal: at most 1.2) and the check's peak
# resident memory.
#
#   bench/check.sh [SIZE [FOLDERS [FOLDER_SIZE]]]
#       SIZE as make-store takes it (500M, 1G; 0 leaves the case out), default 1G;
#       FOLDERS small folders of FOLDER_SIZE each, defaults 3000 and 20K (0 leaves it out)
#
# Environment: QUORVANE_CLI (default build/cli/quorvane-cli), MAKE_STORE (the
# test-store generator, default build/tools/make-store), BENCH_DIR (where the data goes, default $TMPDIR or /tmp).
# The data is deleted afterwards.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
size=${1:-1G}
folders=${2:-3000}
folder_size=${3:-20K}
cli=${QUORVANE_CLI:-$root/build/cli/quorvane-cli}
make_store=${MAKE_STORE:-$root/build/tools/make-store}
[ -x "$cli" ] || { echo "no $cli; build first or set QUORVANE_CLI" >&2; exit 2; }
[ -x "$make_store" ] || { echo "no generator at $make_store; build it (cmake --build build --target make-store) or set MAKE_STORE" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time missing (tools/setup.sh installs it)" >&2; exit 2; }

work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/quorvane-bench-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A home of its own: a rewrite records its kept original in the home's
# data directory, and the user's own list must not collect the bench's.
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"

# seconds with nanoseconds of one run of "$@", output discarded; check's
# exit status 1 (something found) is not a failure here
run_time() {
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null || [ $? -eq 1 ]
  end=$(date +%s%N)
  echo $(( end - start ))
}
best_of_3() {
  local best="" t
  for _ in 1 2 3; do
    t=$(run_time "$@")
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

# One case: scan and check of the store in $1 (--folder $2 when given).
measure() {
  local lf=$1 label=$2
  shift 2
  local bytes scan_ns check_ns found peak_kib load
  bytes=$(find "$lf" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
  find "$lf" -type f -exec cat {} + > /dev/null  # warm the cache
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  scan_ns=$(best_of_3 "$cli" --local-folders "$lf" "$@" --debuglevel 0 scan)
  check_ns=$(best_of_3 "$cli" --local-folders "$lf" "$@" --debuglevel 0 check)
  found=$("$cli" --local-folders "$lf" "$@" check | tail -1 || true)
  peak_kib=$( (/usr/bin/time -f %M "$cli" --local-folders "$lf" "$@" check 2>&1 >/dev/null || true) | tail -1)
  awk -v b="$bytes" -v s="$scan_ns" -v c="$check_ns" -v p="$peak_kib" -v l="$load" -v f="$found" -v n="$label" 'BEGIN {
    printf "%s\n", n
    printf "  bytes:       %.0f MiB\n", b / 1048576
    printf "  load:        %s (1, 5, 15 min; 2 cores)\n", l
    printf "  scan:        %.3f s (%.0f MiB/s)\n", s / 1e9, b / 1048576 / (s / 1e9)
    printf "  check:       %.3f s (%.0f MiB/s)\n", c / 1e9, b / 1048576 / (c / 1e9)
    printf "  ratio:       %.2f check/scan (goal <= 1.2)\n", c / s
    printf "  found:       %s\n", f
    printf "  peak memory: %.1f MiB (check)\n", p / 1024
  }'
}

if [ "$size" != 0 ]; then
  mkdir "$work/lf"
  echo "generating $size ..." >&2
  "$make_store" -q --size "$size" --seed 1 "$work/lf/Inbox"
  measure "$work/lf" "one folder of $size" --folder Inbox
  rm -rf "$work/lf"
fi

if [ "$folders" != 0 ]; then
  many="$work/many"
  mkdir "$many"
  echo "generating $folders folders of $folder_size ..." >&2
  # A few distinct folders, copied: the generator's start-up would otherwise
  # cost more than the data.
  for i in $(seq 0 9); do "$make_store" -q --size "$folder_size" --seed $((i + 1)) "$work/seed$i"; done
  for i in $(seq -w 0 $((folders - 1))); do cp "$work/seed$((10#$i % 10))" "$many/Folder$i"; done
  rm -f "$work"/seed*
  measure "$many" "$folders folders of $folder_size"
fi
