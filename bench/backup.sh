#!/bin/bash
# Backup speed and archive size against Info-ZIP's `zip -6 -r` on the same
# mbox files, in one run on the same (cached) data; then unzip -t and
# every entry compared byte for byte with its folder file.
#   bench/backup.sh [BUILD_DIR] [SIZE] [one|tree] [REPEATS]   defaults: build, 1G, one, 3
# "one" backs up a single folder file of SIZE, "tree" a store of six.
# Each of REPEATS rounds times zip and our backup back to back and prints
# both wall-clock and CPU time (user + system); then the best and the
# median ratio. QUORVANE_CLI picks another quorvane-cli (an older build,
# to compare).
# Goal: time ratio <= 0.35 (reading, deflating and writing overlap on every
# core), archive at most 1.01 x zip's. With the machine shared, the load is
# printed too.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
size=${2:-1G}
shape=${3:-one}
repeats=${4:-3}
cli=${QUORVANE_CLI:-$build/cli/quorvane-cli}
make_store=${MAKE_STORE:-$build/tools/make-store}
[ -x "$cli" ] || { echo "no $cli; build quorvane-cli first" >&2; exit 2; }
[ -x "$make_store" ] || { echo "no generator at $make_store; build it (cmake --build build --target make-store) or set MAKE_STORE" >&2; exit 2; }
command -v zip >/dev/null || { echo "zip is not installed" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed (Debian package time)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-bench-backup-XXXXXX")
trap 'rm -rf "$work"' EXIT
# A home of its own: a rewrite records its kept original in the home's
# data directory, and the user's own list must not collect the bench's.
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
store="$work/Local Folders"
mkdir -p "$work/ours" "$work/ref"

echo "generating a $size store ($shape) in $work ..."
if [ "$shape" = tree ]; then
  "$make_store" --tree --size "$size" --seed 7 -q "$store"
else
  mkdir -p "$store"
  "$make_store" --size "$size" --seed 7 -q "$store/Inbox"
fi
# Warm the page cache for both contenders alike.
cat "$store"/* "$store"/*.sbd/* "$store"/*.sbd/*.sbd/* >/dev/null 2>&1 || true

# Wall-clock seconds, then user + system CPU seconds, of a command.
timed() { /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >"$work/out.log"; awk '{printf "%s %.2f\n", $1, $2 + $3}' "$work/time"; }

ratios=()
for round in $(seq 1 "$repeats"); do
  rm -rf "$work/ours" "$work/ref"
  mkdir -p "$work/ours" "$work/ref"
  load=$(cut -d' ' -f1 /proc/loadavg)
  read -r zip_wall zip_cpu < <(cd "$work" && timed zip -6 -r -q "$work/ref/ref.zip" "Local Folders" -x '*.msf')
  read -r our_wall our_cpu < <(timed "$cli" --local-folders "$store" backup --to "$work/ours")
  ratio=$(awk -v o="$our_wall" -v z="$zip_wall" 'BEGIN {printf "%.3f", o / z}')
  ratios+=("$ratio")
  printf 'round %d (load %s): zip -6 %.2f s (cpu %.2f s), backup %.2f s (cpu %.2f s), ratio %s\n' \
    "$round" "$load" "$zip_wall" "$zip_cpu" "$our_wall" "$our_cpu" "$ratio"
done

ours_zip=$(ls "$work"/ours/*.zip)
unzip -tq "$ours_zip" >/dev/null || { echo "our archive fails unzip -t" >&2; exit 1; }
# Entry names are relative to the directory that holds Local Folders.
entries=0
while IFS= read -r entry; do
  unzip -p "$ours_zip" "$entry" | cmp -s - "$work/$entry" || { echo "entry $entry differs from its file" >&2; exit 1; }
  entries=$((entries + 1))
done < <(unzip -Z1 "$ours_zip")

input=$(find "$store" -type f ! -name '*.msf' -printf '%s\n' | awk '{s+=$1} END {print s}')
ref_size=$(stat -c %s "$work/ref/ref.zip")
our_size=$(stat -c %s "$ours_zip")
sorted=$(printf '%s\n' "${ratios[@]}" | sort -n)
awk -v rs="$ref_size" -v os="$our_size" -v total="$input" -v n="$entries" 'BEGIN {
  printf "input           %d bytes, %d entries, each read back byte for byte\n", total, n;
  printf "zip -6 -r       %d bytes\n", rs;
  printf "quorvane backup %d bytes\n", os;
  printf "size ratio      %.4f (goal <= 1.01)\n", os / rs;
}'
echo "time ratio      best $(echo "$sorted" | head -1), median $(echo "$sorted" | sed -n "$(((repeats + 1) / 2))p") (goal <= 0.35; 2 cores)"
