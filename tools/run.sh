#!/usr/bin/env bash
# Installs what is needed, builds Quorvane and starts the desktop application.
# Without a Thunderbird profile on this machine it starts on the sample store
# (--demo); without a display it scans the sample store on the command line.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/tools/setup.sh"
build="${QUORVANE_BUILD_DIR:-$here/build}"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target quorvane quorvane-cli

args=("$@")
have_profile=no
for ini in "$HOME/.thunderbird/profiles.ini" \
           "$HOME/snap/thunderbird/common/.thunderbird/profiles.ini" \
           "$HOME/.var/app/org.mozilla.Thunderbird/.thunderbird/profiles.ini" \
           "$HOME/.var/app/net.thunderbird.Thunderbird/.thunderbird/profiles.ini"; do
  [ -f "$ini" ] && have_profile=yes
done
# Without a profile the sample store is opened, with whatever else was asked
# for (debuglevel2), unless a profile was named.
if [ "$have_profile" = no ]; then
  named=no
  for a in "${args[@]}"; do
    case "$a" in *profile*|--demo) named=yes ;; esac
  done
  [ "$named" = no ] && args=(--demo "${args[@]}")
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  echo "No display: scanning the sample store with quorvane-cli instead of opening the window." >&2
  store="$("$build/cli/quorvane-cli" demo-store)"
  exec "$build/cli/quorvane-cli" --local-folders "$store" scan
fi
exec "$build/shell/quorvane" "${args[@]}"
