#!/usr/bin/env bash
# Check speed: `quorvane-cli check` against `quorvane-cli scan` on the same
# folder file of about 1 GiB, warm cache, best of 3 each. Prints the ratio
# check/scan (goal: at most 1.2) and the check's peak resident memory.
#
#   bench/check.sh [SIZE]       SIZE as make-store takes it (500M, 1G), default 1G
#
# Environment: QUORVANE_CLI (default build/cli/quorvane-cli), MAKE_STORE (the
# test-store generator, default build/tools/make-store), BENCH_DIR (where the data goes, default $TMPDIR or /tmp).
# The data is deleted afterwards.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
size=${1:-1G}
cli=${QUORVANE_CLI:-$root/build/cli/quorvane-cli}
make_store=${MAKE_STORE:-$root/build/tools/make-store}
[ -x "$cli" ] || { echo "no $cli; build first or set QUORVANE_CLI" >&2; exit 2; }
[ -x "$make_store" ] || { echo "no generator at $make_store; build it (cmake --build build --target make-store) or set MAKE_STORE" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time missing (tools/setup.sh installs it)" >&2; exit 2; }

work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/quorvane-bench-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/lf"
box="$work/lf/Inbox"
echo "generating $size ..." >&2
"$make_store" -q --size "$size" --seed 1 "$box"
bytes=$(stat -c %s "$box")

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

cat "$box" > /dev/null  # warm the cache
load=$(cut -d' ' -f1-3 /proc/loadavg)
scan_ns=$(best_of_3 "$cli" --local-folders "$work/lf" --folder Inbox --debuglevel 0 scan)
check_ns=$(best_of_3 "$cli" --local-folders "$work/lf" --folder Inbox --debuglevel 0 check)
found=$("$cli" --local-folders "$work/lf" --folder Inbox check | tail -1 || true)
peak_kib=$(/usr/bin/time -f %M "$cli" --local-folders "$work/lf" --folder Inbox check 2>&1 >/dev/null | tail -1)

awk -v b="$bytes" -v s="$scan_ns" -v c="$check_ns" -v p="$peak_kib" -v l="$load" -v f="$found" 'BEGIN {
  printf "file:        %.0f MiB\n", b / 1048576
  printf "load:        %s (1, 5, 15 min; 2 cores)\n", l
  printf "scan:        %.3f s (%.0f MiB/s)\n", s / 1e9, b / 1048576 / (s / 1e9)
  printf "check:       %.3f s (%.0f MiB/s)\n", c / 1e9, b / 1048576 / (c / 1e9)
  printf "ratio:       %.2f check/scan (goal <= 1.2)\n", c / s
  printf "found:       %s\n", f
  printf "peak memory: %.1f MiB (check)\n", p / 1024
}'
