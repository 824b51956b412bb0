#!/bin/bash
# The rewrite step of duplicate or attachment removal against `cp` of the
# same mbox files, in one run on the same (cached) data. The rewrite step is
# the whole run minus the scan (timed with --list, which scans and selects
# but writes nothing).
#   bench/rewrite_step.sh dedupe|strip [BUILD_DIR] [SIZE]   defaults: build, 1G
# Goal: rewrite step <= 1.5 x cp. The rewrite forces its files to disk
# before the original may go, so it is also compared with cp + sync; and
# since wall times swing with whatever else the machine does, CPU times
# (user + system) are compared as well.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
op=${1:?usage: bench/rewrite_step.sh dedupe|strip [BUILD_DIR] [SIZE]}
build=${2:-$here/build}
size=${3:-1G}
case $op in
  dedupe)
    generator_options=(--dup-ratio 0.05)
    command=(dedupe)
    summary='^Removed [0-9]* duplicate messages'
    nothing="No messages removed" ;;
  strip)
    # Every attachment of 64 KiB or more is cut.
    generator_options=(--attach-ratio 0.3)
    command=(strip-attachments --min-size 64K)
    summary='^Removed [0-9]* attachments'
    nothing="No attachments were removed" ;;
  *) echo "unknown operation $op" >&2; exit 2 ;;
esac
cli=$build/cli/quorvane-cli
make_store=${MAKE_STORE:-$build/tools/make-store}
[ -x "$cli" ] || { echo "no $cli; build quorvane-cli first" >&2; exit 2; }
[ -x "$make_store" ] || { echo "no generator at $make_store; build it (cmake --build build --target make-store) or set MAKE_STORE" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (package time)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-bench-$op-XXXXXX")
trap 'rm -rf "$work"' EXIT
# A home of its own: a rewrite records its kept original in the home's
# data directory, and the user's own list must not collect the bench's.
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
store="$work/Local Folders"
mkdir -p "$work/ref" "$work/tmp"

echo "generating a $size store in $work ..."
"$make_store" --tree --size "$size" --seed 11 "${generator_options[@]}" -q "$store"
# Warm the page cache for every contender alike.
find "$store" -type f -exec cat {} + >/dev/null
sync

# measure NAME COMMAND...: wall, user and system seconds into $work/NAME.time
measure() {
  local name=$1
  shift
  /usr/bin/time -f '%e %U %S' -o "$work/$name.time" "$@"
}
# The default backup mode: the original is moved aside (a rename within
# this file system) and kept, as cp keeps its source.
ours=(env TMPDIR="$work/tmp" "$cli" --local-folders "$store" --backup-mode temp)

measure cp cp -r "$store" "$work/ref/"
measure sync sync
rm -rf "$work/ref"
sync
measure list "${ours[@]}" "${command[@]}" --list >"$work/list.log"
measure run "${ours[@]}" "${command[@]}" >"$work/run.log"

grep -q '^0 Errors!$' "$work/run.log" || { echo "$op reported errors:" >&2; tail "$work/run.log" >&2; exit 1; }
what=$(grep -o "$summary" "$work/run.log" || echo "$nothing")
input=$(find "$work/tmp" -type f -printf '%s\n' | awk '{s+=$1} END {print s}')
output=$(find "$store" -type f ! -name '*.msf' -printf '%s\n' | awk '{s+=$1} END {print s}')
echo "input   $input bytes moved aside and rewritten ($what)"
echo "output  $output bytes"
cat "$work/cp.time" "$work/sync.time" "$work/list.time" "$work/run.time" | awk '
  { wall[NR] = $1; cpu[NR] = $2 + $3 }
  END {
    printf "%-28s %8s %8s\n", "", "wall s", "cpu s";
    printf "%-28s %8.2f %8.2f\n", "cp", wall[1], cpu[1];
    printf "%-28s %8.2f %8.2f\n", "cp + sync", wall[1] + wall[2], cpu[1] + cpu[2];
    printf "%-28s %8.2f %8.2f\n", "scan (--list)", wall[3], cpu[3];
    printf "%-28s %8.2f %8.2f\n", "scan + rewrite", wall[4], cpu[4];
    rw = wall[4] - wall[3]; rc = cpu[4] - cpu[3];
    printf "%-28s %8.2f %8.2f\n", "rewrite step", rw, rc;
    printf "ratio rewrite / cp          %8.3f %8.3f   (goal <= 1.5)\n", rw / wall[1], rc / cpu[1];
    printf "ratio rewrite / (cp + sync) %8.3f %8.3f\n", rw / (wall[1] + wall[2]), rc / (cpu[1] + cpu[2]);
  }'
