#!/usr/bin/env bash
# Memory on a line without end: a folder whose second message holds a run
# of NUL bytes (3 GiB by default, a sparse file) with no line end in it,
# between a few ordinary messages, one of them marked deleted. Scans and
# compacts it and prints each command's peak resident memory against the
# scan's budget of 64 MiB plus 1 KiB per message, and whether the compacted
# folder is the original without the deleted message, byte for byte.
#
#   bench/long_line.sh [SIZE]   SIZE of the NUL run as truncate takes it (3G, 500M), default 3G
#
# Environment: QUORVANE_CLI (default build/cli/quorvane-cli), BENCH_DIR
# (where the data goes, default $TMPDIR or /tmp; the compaction writes the
# whole folder there). The data is deleted afterwards.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
size=${1:-3G}
cli=${QUORVANE_CLI:-$root/build/cli/quorvane-cli}
[ -x "$cli" ] || { echo "no $cli; build first or set QUORVANE_CLI" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time missing (tools/setup.sh installs it)" >&2; exit 2; }

work=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/quorvane-bench-long-line.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A home of its own: a rewrite records its kept original in the home's
# data directory, and the user's own list must not collect the bench's.
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
mkdir "$work/lf" "$work/tmp"
box="$work/lf/Inbox"

message() {  # status subject body...
  local status=$1 subject=$2
  shift 2
  printf 'From - Mon Jan 01 00:00:00 2024\r\nX-Mozilla-Status: %s\r\nFrom: Ann <ann@example.org>\r\n' "$status"
  printf 'Subject: %s\r\nMessage-ID: <%s@example.org>\r\n\r\n' "$subject" "$subject"
  local line
  for line in "$@"; do printf '%s\r\n' "$line"; done
}

# The folder, and beside it what compaction must make of it: the same
# without the deleted message. Both are written sparse around the run.
build() {  # file, with_deleted
  message 0001 first "Hello." > "$1"
  message 0001 long "Before the run:" >> "$1"
  printf 'x' >> "$1"  # the run's line starts with a character
  truncate -s "+$size" "$1"
  printf '\r\nAfter the run.\r\n' >> "$1"
  [ "$2" = yes ] && message 0009 gone "Deleted." >> "$1"
  message 0001 last "Goodbye." "" >> "$1"
}
build "$box" yes
build "$work/expected" no
bytes=$(stat -c %s "$box")
messages=4
budget_kib=$(( 64 * 1024 + messages ))

peak_of() {  # command... -> peak resident KiB; the command's output goes to $work/out
  /usr/bin/time -f '%M' -o "$work/peak" "$@" > "$work/out"
  tail -1 "$work/peak"
}

scan_start=$(date +%s.%N)
scan_peak=$(peak_of "$cli" --local-folders "$work/lf" --folder Inbox scan)
scan_end=$(date +%s.%N)
grep -q '^Scanned 1 folders, 4 messages$' "$work/out" || { echo "scan did not find the 4 messages:" >&2; cat "$work/out" >&2; exit 1; }

compact_start=$(date +%s.%N)
compact_peak=$(TMPDIR="$work/tmp" peak_of "$cli" --local-folders "$work/lf" --folder Inbox --no-recursive \
  --backup-mode temp compact)
compact_end=$(date +%s.%N)
# The original is kept in $work/tmp; only the new file counts.
rm -rf "$work/tmp"
if cmp -s "$box" "$work/expected"; then same=yes; else same=NO; fi

awk -v b="$bytes" -v sp="$scan_peak" -v cp="$compact_peak" -v k="$budget_kib" -v same="$same" \
  -v s0="$scan_start" -v s1="$scan_end" -v c0="$compact_start" -v c1="$compact_end" 'BEGIN {
  printf "folder:          %.0f MiB, 4 messages, one line of %.0f MiB\n", b / 1048576, (b - 700) / 1048576
  printf "budget:          %.1f MiB (64 MiB + 1 KiB x messages)\n", k / 1024
  printf "scan peak:       %.1f MiB (%s), %.1f s\n", sp / 1024, sp <= k ? "within budget" : "OVER BUDGET", s1 - s0
  printf "compact peak:    %.1f MiB (%s), %.1f s\n", cp / 1024, cp <= k ? "within budget" : "OVER BUDGET", c1 - c0
  printf "compacted file:  %s\n", same == "yes" ? "identical to the folder without the deleted message" : "DIFFERS from the expected file"
}'
[ "$same" = yes ]
