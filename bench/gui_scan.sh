#!/bin/bash
# The desktop application's scan against `quorvane-cli scan` on the same
# store, in one run on the same (cached) data, and how soon Cancel pressed
# during the application's scan takes effect.
#   bench/gui_scan.sh [BUILD_DIR] [SIZE] [STORE]   defaults: build, 1G, a generated one
# Goals: time ratio <= 1.2; cancel latency <= 0.5 s.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
size=${2:-1G}
store=${3:-}
cli=$build/cli/quorvane-cli
# The application, built with a timed scan in place of the event loop.
app=$build/bench/quorvane-timing
make_store=${MAKE_STORE:-$build/tools/make-store}
for p in "$cli" "$app" "$make_store"; do [ -x "$p" ] || { echo "no $p; build quorvane-timing, quorvane-cli and make-store first" >&2; exit 2; }; done

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-bench-gui-XXXXXX")
trap 'rm -rf "$work"' EXIT
if [ -z "$store" ]; then
  store="$work/Local Folders"
  echo "generating a $size store in $work ..."
  "$make_store" --tree --size "$size" --seed 3 -q "$store"
fi
# A profile in a home of its own whose Local Folders are the store.
home="$work/home"
profile="$home/.thunderbird/Profiles/bench.default"
mkdir -p "$profile" "$home/tmp"
printf '[Profile0]\nName=bench\nIsRelative=1\nPath=Profiles/bench.default\nDefault=1\n' >"$home/.thunderbird/profiles.ini"
printf 'user_pref("mail.accountmanager.localfoldersserver", "server2");\nuser_pref("mail.server.server2.directory", "%s");\n' \
  "$store" >"$profile/prefs.js"
cat "$store"/* "$store"/*.sbd/* "$store"/*.sbd/*.sbd/* >/dev/null 2>&1 || true

run_app() {
  if command -v xvfb-run >/dev/null; then
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u QT_QPA_PLATFORM HOME="$home" TMPDIR="$home/tmp" \
      xvfb-run -a -s "-screen 0 1280x1024x24" "$app" "$1" 2>/dev/null
  else
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" TMPDIR="$home/tmp" \
      QT_QPA_PLATFORM=offscreen "$app" "$1" 2>/dev/null
  fi
}

now() { date +%s.%N; }
# Alternate the two, three rounds, and keep each one's best: the machine is
# shared, and the best round is the one least disturbed.
cli_best=999999; app_best=999999; app_proc_best=999999
for round in 1 2 3; do
  t0=$(now)
  "$cli" --local-folders "$store" scan >/dev/null
  t1=$(now)
  app_out=$(env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" TMPDIR="$home/tmp" \
    QT_QPA_PLATFORM=offscreen "$app" scan 2>/dev/null)
  t2=$(now)
  read -r cli_best app_best app_proc_best < <(awk -v a="$t0" -v b="$t1" -v c="$t2" -v cb="$cli_best" -v ab="$app_best" \
    -v pb="$app_proc_best" -v s="$(echo "$app_out" | awk '/^scan seconds:/ {print $3}')" 'BEGIN {
      cl = b - a; pr = c - b;
      printf "%f %f %f\n", (cl < cb ? cl : cb), (s < ab ? s : ab), (pr < pb ? pr : pb) }')
done
# The window on a (virtual) display, as a user sees it.
shown=$(run_app scan | awk '/^scan seconds:/ {print $3}')
# Cancel half way through the application's scan.
cancel_at=$(awk -v s="$app_best" 'BEGIN {printf "%.2f", s / 2}')
cancel_out=$(run_app "cancel:$cancel_at")
awk -v c="$cli_best" -v g="$app_best" -v p="$app_proc_best" -v x="$shown" 'BEGIN {
  printf "quorvane-cli scan      %.2f s (whole process, best of 3)\n", c;
  printf "quorvane, whole run    %.2f s (start-up, tree, scan, exit; offscreen; best of 3)\n", p;
  printf "quorvane, scan only    %.2f s (offscreen, best of 3); %.2f s on Xvfb\n", g, x;
  printf "time ratio             %.3f whole run, %.3f scan only (goal <= 1.2)\n", p / c, g / c;
}'
echo "$cancel_out" | awk '/^cancel latency/ {sub(/\)/, "", $8);
  printf "cancel latency         %s s from the due press, %s s from the handled click (goal <= 0.5 s)\n", $4, $8}'
echo "$cancel_out" | grep -q '^cancel latency' || { echo "cancel run: $cancel_out" >&2; exit 1; }
