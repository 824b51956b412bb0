#!/usr/bin/env bash
# Renders the application icon packaging/icons/quorvane.svg into the PNG
# sizes that desktops and the window icon use. The PNGs are checked in, so a
# build needs no SVG renderer; run this again after changing the SVG.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
icons="$here/packaging/icons"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" "$icons/quorvane.svg" --output "$icons/quorvane-$size.png"
done
ls -l "$icons"
