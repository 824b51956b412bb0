#!/bin/bash
# Our compaction against Thunderbird's own, on the same folder and the same
# .msf, in one run. A generated ~1 GiB folder with 10% of its messages
# marked deleted is put in the Local Folders of a throwaway Thunderbird
# profile (a home and profile of its own under the bench's temporary
# directory); Thunderbird, headless, builds its .msf for it once and quits:
# that folder and .msf are the pristine pair. Each of REPEATS rounds starts
# both contenders from a fresh copy of the pristine pair in the page cache:
#   - Thunderbird is started headless with Marionette; in chrome context
#     bench/thunderbird_marionette.py calls the folder's compact() with a URL
#     listener and takes the time inside Thunderbird, from the call to the
#     listener's completion, so its start-up is not counted. Thunderbird does
#     not force its result to disk (our compaction does, before it reports
#     success), so the folder file, its .msf and their directory are then
#     synced and that time is added: the ratio compares the same work;
#   - `quorvane-cli compact` runs on its own copy of the pair.
# Each round prints both times, CPU time (user + system; Thunderbird's is
# its main process, where the compaction runs) and the ratios ours /
# Thunderbird's of both, then checks that both results hold the same messages:
# Thunderbird's count of its index against `quorvane-cli scan` of both
# files and the generator's manifest. Then the best and the median ratio,
# with the goal and the machine's load.
#
#   bench/compact_thunderbird.sh [path/to/quorvane-cli] [SIZE, default 1G] [REPEATS, default 3]
# Environment: MAKE_STORE (default build/tools/make-store), THUNDERBIRD (the
# program; default /usr/lib/thunderbird/thunderbird, else thunderbird on
# PATH), BENCH_DIR, TB_TIMEOUT (seconds for each wait on Thunderbird,
# default 600).
# Goal: <= 0.4 x Thunderbird's compaction. Needs Thunderbird installed; it
# is a bench, not part of the tests or CI.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-${QUORVANE_CLI:-$here/build/cli/quorvane-cli}}
size=${2:-1G}
repeats=${3:-3}
make_store=${MAKE_STORE:-$here/build/tools/make-store}
timeout=${TB_TIMEOUT:-600}
client="$here/bench/thunderbird_marionette.py"
folder=Bench
[ -x "$cli" ] || { echo "no quorvane-cli at $cli (pass its path)" >&2; exit 2; }
[ -x "$make_store" ] || { echo "no generator at $make_store; build it (cmake --build build --target make-store) or set MAKE_STORE" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed (Debian package time)" >&2; exit 2; }
command -v python3 > /dev/null || { echo "python3 is not installed" >&2; exit 2; }
thunderbird=${THUNDERBIRD:-}
if [ -z "$thunderbird" ]; then
  if [ -x /usr/lib/thunderbird/thunderbird ]; then
    # The program itself, not Debian's wrapper script: its process is the
    # one whose CPU time is measured and that is killed on exit.
    thunderbird=/usr/lib/thunderbird/thunderbird
  else
    thunderbird=$(command -v thunderbird || true)
  fi
fi
if [ -z "$thunderbird" ] || [ ! -x "$thunderbird" ]; then
  echo "Thunderbird is not installed; on Debian: sudo apt-get install thunderbird (or set THUNDERBIRD)" >&2
  exit 2
fi

work=$(mktemp -d "${BENCH_DIR:-/tmp}/quorvane-bench-compact-tb-XXXXXX")
tb_pid=
client_pid=
stop_thunderbird() {
  if [ -n "$client_pid" ]; then
    kill "$client_pid" 2> /dev/null || true
    wait "$client_pid" 2> /dev/null || true
    client_pid=
  fi
  if [ -n "$tb_pid" ]; then
    # Its own process group (setsid), so its child processes go too.
    kill -KILL -- "-$tb_pid" 2> /dev/null || true
    wait "$tb_pid" 2> /dev/null || true
    tb_pid=
  fi
}
trap 'stop_thunderbird; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

profile="$work/profile"
lf="$profile/Mail/Local Folders"
mkdir -p "$work/tb-home" "$work/home" "$work/tmp" "$work/lf" "$lf"

# Thunderbird's settings for the throwaway profile: Marionette (started by
# --marionette) on port 0, so that it picks a free one and writes it to
# MarionetteActivePort; Local Folders where the bench puts the folder; and
# nothing that asks, updates, reports, indexes for search or compacts on
# its own.
cat > "$profile/user.js" << EOF
user_pref("marionette.port", 0);
user_pref("mail.account.account1.server", "server1");
user_pref("mail.accountmanager.accounts", "account1");
user_pref("mail.accountmanager.localfoldersserver", "server1");
user_pref("mail.server.server1.type", "none");
user_pref("mail.server.server1.hostname", "Local Folders");
user_pref("mail.server.server1.name", "Local Folders");
user_pref("mail.server.server1.userName", "nobody");
user_pref("mail.server.server1.directory", "$lf");
user_pref("mail.server.server1.directory-rel", "[ProfD]Mail/Local Folders");
user_pref("mail.server.server1.storeContractID", "@mozilla.org/msgstore/berkeleystore;1");
user_pref("mail.provider.suppress_dialog_on_startup", true);
user_pref("mail.shell.checkDefaultClient", false);
user_pref("mail.spotlight.firstRunDone", true);
user_pref("mail.winsearch.firstRunDone", true);
user_pref("mail.rights.version", 1);
user_pref("mailnews.start_page.enabled", false);
user_pref("mailnews.start_page_override.mstone", "ignore");
user_pref("mailnews.database.global.indexer.enabled", false);
user_pref("mail.prompt_purge_threshhold", false);
user_pref("mail.purge_threshhold_mb", 1000000);
user_pref("mail.purge.ask", false);
user_pref("app.update.disabledForTesting", true);
user_pref("app.update.auto", false);
user_pref("app.update.checkInstallTime", false);
user_pref("extensions.update.enabled", false);
user_pref("extensions.getAddons.cache.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.enabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("toolkit.startup.max_resumed_crashes", -1);
user_pref("browser.shell.checkDefaultBrowser", false);
EOF

# Thunderbird, headless, in its own process group and home; its output goes
# to a log shown when something fails.
start_thunderbird() {
  rm -f "$profile/MarionetteActivePort"
  HOME="$work/tb-home" XDG_CONFIG_HOME="$work/tb-home/.config" XDG_DATA_HOME="$work/tb-home/.local/share" \
    XDG_CACHE_HOME="$work/tb-home/.cache" TMPDIR="$work/tmp" MOZ_HEADLESS=1 MOZ_CRASHREPORTER_DISABLE=1 \
    MOZ_DISABLE_AUTO_SAFE_MODE=1 \
    setsid "$thunderbird" --headless --marionette -remote-allow-system-access --no-remote --profile "$profile" >> "$work/thunderbird.log" 2>&1 &
  tb_pid=$!
}
# Waits for Thunderbird to quit (the client asked it to), then makes sure.
wait_thunderbird() {
  local i
  for ((i = 0; i < timeout * 10; i++)); do
    kill -0 "$tb_pid" 2> /dev/null || break
    sleep 0.1
  done
  stop_thunderbird
}
# Runs one action of the client; on failure shows why and Thunderbird's log.
# In the background, so that an interrupt is handled at once, not when the
# client's wait on Thunderbird ends.
drive() {
  python3 "$client" "$profile" "$1" "$folder" "$timeout" > "$work/result" &
  client_pid=$!
  local status=0
  wait "$client_pid" || status=$?
  client_pid=
  if [ "$status" != 0 ]; then
    echo "driving Thunderbird ($1) failed; the end of its log:" >&2
    tail -20 "$work/thunderbird.log" >&2
    exit 1
  fi
}
field() { sed -n "s/^$1=//p" "$work/result"; }
# Messages and messages marked deleted in a folder file, by our scan.
scan_counts() {
  HOME="$work/home" "$cli" --json --local-folders "$1" --folder "$folder" --no-recursive scan 2> /dev/null |
    python3 -c 'import json, sys; f = json.load(sys.stdin)["folders"][0]; print(f["messages"], f["deleted"])'
}

# How the two results differ, line by line: Thunderbird writes each kept
# message's "From " line anew (the day of the month as 01, not " 1").
compare_files() {
  cmp -s "$1" "$2" && { echo "byte for byte the same file"; return; }
  python3 - "$1" "$2" << 'PY'
import itertools, sys
with open(sys.argv[1], "rb") as a, open(sys.argv[2], "rb") as b:
    separators = others = 0
    for x, y in itertools.zip_longest(a, b, fillvalue=b""):
        if x != y:
            if x.startswith(b"From ") and y.startswith(b"From "):
                separators += 1
            else:
                others += 1
if others:
    print("the files differ beyond their \"From \" lines (%d lines)" % others)
else:
    print("the same but for %d \"From \" lines" % separators)
PY
}

"$make_store" --size "$size" --deleted-ratio 0.1 --seed 1 -q --manifest "$work/manifest" "$lf/$folder"
bytes=$(stat -c %s "$lf/$folder")
expected=$(awk -F'\t' '$1 == "message" && $7 == 0 { n++ } END { print n + 0 }' "$work/manifest")

echo "$(HOME="$work/tb-home" "$thunderbird" --version 2> /dev/null | tail -1), $(nproc) cores"
start_thunderbird
drive index
wait_thunderbird
[ "$(field summary_valid)" = 1 ] || { echo "Thunderbird's index of the folder is not valid" >&2; exit 1; }
[ "$(field messages)" = "$expected" ] || { echo "Thunderbird indexed $(field messages) messages, the manifest has $expected" >&2; exit 1; }
[ "$(stat -c %s "$lf/$folder")" = "$bytes" ] || { echo "Thunderbird changed the folder file while indexing it" >&2; exit 1; }
echo "Thunderbird indexed $expected messages ($(field expunged_bytes) bytes marked deleted); .msf $(stat -c %s "$lf/$folder.msf") bytes"
# The pristine pair, with the profile as Thunderbird left it (its folder
# cache agrees with the pair).
cp -a "$profile" "$work/pristine-profile"

now() { date +%s%N; }
ratios=()
raw_ratios=()
cpu_ratios=()
loads=()
for round in $(seq 1 "$repeats"); do
  # Thunderbird's round, from a fresh copy in the page cache.
  rm -rf "$profile"
  cp -a "$work/pristine-profile" "$profile"
  sync
  cat "$lf/$folder" "$lf/$folder.msf" > /dev/null
  load=$(cut -d' ' -f1 /proc/loadavg)
  loads+=("$load")
  start_thunderbird
  drive compact
  t0=$(now)
  sync "$lf/$folder" "$lf/$folder.msf" "$lf"
  t1=$(now)
  wait_thunderbird
  tb_ms=$(field ms)
  tb_cpu=$(field cpu)
  tb_messages=$(field messages)
  # Whether start-up had already read the .msf, which the time then leaves out.
  tb_index_note=
  [ "$(field database_open_before)" = 0 ] || tb_index_note=" (its index open before the call)"
  tb_after=$(field size_after)
  [ "$tb_after" -lt "$(field size_before)" ] || { echo "Thunderbird did not compact the folder (size $tb_after)" >&2; exit 1; }
  read -r tb_scan tb_scan_deleted < <(scan_counts "$lf")

  # Ours, on its own copy of the same pair.
  rm -rf "$work/lf" "$work/tmp"/*
  mkdir -p "$work/lf"
  cp -p "$work/pristine-profile/Mail/Local Folders/$folder" "$work/pristine-profile/Mail/Local Folders/$folder.msf" "$work/lf/"
  sync
  cat "$work/lf/$folder" "$work/lf/$folder.msf" > /dev/null
  t2=$(now)
  HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config" TMPDIR="$work/tmp" \
    /usr/bin/time -f '%U %S' -o "$work/time" "$cli" --local-folders "$work/lf" --folder "$folder" \
    --no-recursive --backup-mode temp --no-progress --debuglevel 0 compact > /dev/null
  t3=$(now)
  our_cpu=$(awk '{printf "%.2f", $1 + $2}' "$work/time")
  our_after=$(stat -c %s "$work/lf/$folder")
  read -r our_scan our_scan_deleted < <(scan_counts "$work/lf")

  ratio=$(awk -v o=$((t3 - t2)) -v t="$tb_ms" -v s=$((t1 - t0)) 'BEGIN {printf "%.3f", o / (t * 1e6 + s)}')
  raw=$(awk -v o=$((t3 - t2)) -v t="$tb_ms" 'BEGIN {printf "%.3f", o / (t * 1e6)}')
  # CPU time is steadier than the clock while other work shares the cores.
  cpu_ratio=$(awk -v o="$our_cpu" -v t="$tb_cpu" 'BEGIN {printf "%.3f", o / t}')
  ratios+=("$ratio")
  raw_ratios+=("$raw")
  cpu_ratios+=("$cpu_ratio")
  awk -v n="$round" -v l="$load" -v t="$tb_ms" -v s=$((t1 - t0)) -v tc="$tb_cpu" -v o=$((t3 - t2)) -v oc="$our_cpu" \
    -v r="$ratio" -v w="$raw" -v note="$tb_index_note" -v cr="$cpu_ratio" 'BEGIN {
    printf "round %d (load %s): Thunderbird %.2f s + flush %.2f s = %.2f s (cpu %.2f s)%s; ours %.2f s (cpu %.2f s); ratio %s (%s without the flush, cpu %s)\n",
      n, l, t / 1e3, s / 1e9, t / 1e3 + s / 1e9, tc, note, o / 1e9, oc, r, w, cr
  }'
  same_bytes=$(compare_files "$lf/$folder" "$work/lf/$folder")
  if [ "$tb_messages" = "$expected" ] && [ "$tb_scan" = "$expected" ] && [ "$our_scan" = "$expected" ] &&
    [ "$tb_scan_deleted" = 0 ] && [ "$our_scan_deleted" = 0 ]; then
    echo "         same messages: $expected in both (Thunderbird's index, our scan of both files, the manifest); Thunderbird's $tb_after bytes, ours $our_after: $same_bytes"
  else
    echo "         MESSAGES DIFFER: manifest $expected; Thunderbird's index $tb_messages; scan of Thunderbird's file $tb_scan (+$tb_scan_deleted deleted), of ours $our_scan (+$our_scan_deleted deleted)"
    exit 1
  fi
done
sorted=$(printf '%s\n' "${ratios[@]}" | sort -n)
sorted_raw=$(printf '%s\n' "${raw_ratios[@]}" | sort -n)
sorted_cpu=$(printf '%s\n' "${cpu_ratios[@]}" | sort -n)
middle=$(((repeats + 1) / 2))
awk -v b="$bytes" 'BEGIN { printf "folder: %.0f MiB, 10%% of its messages marked deleted\n", b / 1048576 }'
echo "ratio ours / Thunderbird's (+ flush): best $(echo "$sorted" | head -1), median $(echo "$sorted" | sed -n "${middle}p") (goal <= 0.4)"
echo "ratio ours / Thunderbird's without the flush: best $(echo "$sorted_raw" | head -1), median $(echo "$sorted_raw" | sed -n "${middle}p")"
echo "cpu ratio ours / Thunderbird's: best $(echo "$sorted_cpu" | head -1), median $(echo "$sorted_cpu" | sed -n "${middle}p")"
echo "load at the start of each round: ${loads[*]}; now: $(cut -d' ' -f1-3 /proc/loadavg)"
