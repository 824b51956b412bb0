#!/usr/bin/env bash
# Saves pictures of the desktop application under docs/screenshots/: the
# main window on the sample store (also with an IMAP folder chosen), the
# Remove Attachments page with its choice to save the files, the selection
# dialog in its three modes
# (recover, keep duplicates, attachments), the space report (also in a dark
# palette), the progress window after a
# compaction, the configuration dialog, and Check store on the sample
# store with one folder damaged. Runs under Xvfb, so no display is needed;
# the sample store is made in a temporary HOME and removed afterwards.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORVANE_BUILD_DIR:-$here/build}"
out="$here/docs/screenshots"
if [ ! -x "$build/tools/quorvane-screenshots" ]; then
  bash "$here/tools/setup.sh"
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target quorvane-screenshots
fi
home="$(mktemp -d /tmp/quorvane-shots-XXXXXX)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$out" "$home/tmp"
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u QT_QPA_PLATFORM \
  HOME="$home" TMPDIR="$home/tmp" \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tools/quorvane-screenshots" "$out"
ls -l "$out"
