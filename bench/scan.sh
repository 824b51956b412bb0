#!/usr/bin/env bash
# Scan speed and memory: `quorvane-cli scan` against `wc -l` on the same
# folder file of about 1 GiB, warm cache, best of 3 each. Prints the ratio
# and the CLI's peak resident memory against its budget of 64 MiB plus
# 1 KiB per message.
#
#   bench/scan.sh [SIZE]        SIZE as make-store takes it (500M, 1G), default 1G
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

work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/quorvane-bench-scan.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A home of its own: a rewrite records its kept original in the home's
# data directory, and the user's own list must not collect the bench's.
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
mkdir "$work/lf"
box="$work/lf/Inbox"
echo "generating $size ..." >&2
"$make_store" -q --size "$size" --seed 1 "$box"
bytes=$(stat -c %s "$box")

# seconds with nanoseconds of one run of "$@", output discarded
run_time() {
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null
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
cpu_of() { /usr/bin/time -f '%U %S' "$@" 2>&1 >/dev/null | tail -1 | awk '{printf "%.3f", $1 + $2}'; }
wc_cpu=$(cpu_of wc -l "$box")
scan_cpu=$(cpu_of "$cli" --local-folders "$work/lf" --folder Inbox --debuglevel 0 scan)
wc_ns=$(best_of_3 wc -l "$box")
scan_ns=$(best_of_3 "$cli" --local-folders "$work/lf" --folder Inbox --debuglevel 0 scan)

messages=$("$cli" --local-folders "$work/lf" --folder Inbox scan | sed -n 's/^Scanned 1 folders, \([0-9]*\) messages$/\1/p')
peak_kib=$(/usr/bin/time -f %M "$cli" --local-folders "$work/lf" --folder Inbox scan 2>&1 >/dev/null | tail -1)
budget_kib=$(( 64 * 1024 + messages ))

awk -v b="$bytes" -v m="$messages" -v w="$wc_ns" -v s="$scan_ns" -v p="$peak_kib" -v k="$budget_kib" \
  -v l="$load" -v wcc="$wc_cpu" -v scc="$scan_cpu" 'BEGIN {
  printf "file:        %.0f MiB, %d messages\n", b / 1048576, m
  printf "load:        %s (1, 5, 15 min; 2 cores)\n", l
  printf "wc -l:       %.3f s (%.0f MiB/s)\n", w / 1e9, b / 1048576 / (w / 1e9)
  printf "scan:        %.3f s (%.0f MiB/s)\n", s / 1e9, b / 1048576 / (s / 1e9)
  printf "ratio:       %.2f (goal <= 1.5)\n", s / w
  printf "cpu time:    wc -l %.3f s, scan %.3f s, ratio %.2f (user + system, one run each)\n", wcc, scc, scc / wcc
  printf "peak memory: %.1f MiB (budget %.1f MiB = 64 MiB + 1 KiB x messages)\n", p / 1024, k / 1024
}'
