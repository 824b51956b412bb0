#!/usr/bin/env bash
# Duplicate search by content: `quorvane-cli dedupe --by content --list`
# against `quorvane-cli scan` of the same folder file of about 1 GiB, warm
# cache, best of 3 each. The listing scans, then digests every live message;
# it prints the ratio (goal: at most 1.5), wall and CPU, and the listing's
# peak resident memory against its budget (the scan's, 64 MiB + 1 KiB a
# message, plus 64 bytes a message) and what it takes beyond the scan's.
#
#   bench/dedupe_content.sh [SIZE]    SIZE as make-store takes it (500M, 1G), default 1G
#
# Environment: QUORVANE_CLI (default build/cli/quorvane-cli), MAKE_STORE
# (default build/tools/make-store), BENCH_DIR (where the data goes, default
# $TMPDIR or /tmp). The data is deleted afterwards.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
size=${1:-1G}
cli=${QUORVANE_CLI:-$root/build/cli/quorvane-cli}
make_store=${MAKE_STORE:-$root/build/tools/make-store}
[ -x "$cli" ] || { echo "no $cli; build first or set QUORVANE_CLI" >&2; exit 2; }
[ -x "$make_store" ] || { echo "no generator at $make_store; build it or set MAKE_STORE" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time missing (tools/setup.sh installs it)" >&2; exit 2; }

work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/quorvane-bench-dedupe-content.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A home of its own: a rewrite records its kept original in the home's
# data directory, and the user's own list must not collect the bench's.
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
mkdir "$work/lf"
box="$work/lf/Inbox"
echo "generating $size ..." >&2
"$make_store" -q --size "$size" --seed 1 --dup-ratio 0.05 --odd-ratio 0.02 "$box"
bytes=$(stat -c %s "$box")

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

scan=("$cli" --local-folders "$work/lf" --folder Inbox --debuglevel 0 scan)
dedupe=("$cli" --local-folders "$work/lf" --folder Inbox --debuglevel 0 dedupe --by content --list)
cat "$box" > /dev/null  # warm the cache
load=$(cut -d' ' -f1-3 /proc/loadavg)
scan_ns=$(best_of_3 "${scan[@]}")
dedupe_ns=$(best_of_3 "${dedupe[@]}")
messages=$("$cli" --local-folders "$work/lf" --folder Inbox scan | sed -n 's/^Scanned 1 folders, \([0-9]*\) messages$/\1/p')
groups=$("${dedupe[@]}" | sed -n 's/^\([0-9]*\) groups of duplicates.*/\1/p')
read -r scan_kib scan_cpu < <(/usr/bin/time -f "%M %U %S" "${scan[@]}" 2>&1 >/dev/null | tail -1 | awk '{print $1, $2 + $3}')
read -r dedupe_kib dedupe_cpu < <(/usr/bin/time -f "%M %U %S" "${dedupe[@]}" 2>&1 >/dev/null | tail -1 | awk '{print $1, $2 + $3}')

awk -v b="$bytes" -v m="$messages" -v g="${groups:-0}" -v s="$scan_ns" -v d="$dedupe_ns" -v sk="$scan_kib" \
  -v dk="$dedupe_kib" -v l="$load" -v sc="$scan_cpu" -v dc="$dedupe_cpu" 'BEGIN {
  printf "data:   %.0f MiB, %d messages, %d groups of copies (load %s)\n", b / 1048576, m, g, l
  printf "scan:   %.3f s (cpu %.2f s), peak %.1f MiB\n", s / 1e9, sc, sk / 1024
  printf "dedupe --by content --list: %.3f s (cpu %.2f s), peak %.1f MiB\n", d / 1e9, dc, dk / 1024
  printf "memory: budget %.1f MiB (64 MiB + 1 KiB + 64 bytes a message); %.0f bytes a message beyond the scan'"'"'s peak\n",
         64 + m * 1088 / 1048576, (dk - sk) * 1024 / m
  printf "ratio:  %.2f wall, %.2f cpu (goal <= 1.5)\n", d / s, (sc > 0 ? dc / sc : 0)
}'
