#!/usr/bin/env bash
# Installs every Debian package Quorvane needs to build, test and run.
# Safe to run again: apt-get skips what is already there.
#   tools/setup.sh           what the build and the tests need
#   tools/setup.sh --fuzz    also clang, libFuzzer's runtime and clang-format,
#                            for the fuzz targets (tools/fuzz.sh,
#                            tools/fuzz_check.sh) and tools/format.sh
set -euo pipefail
fuzz=0
case "${1:-}" in
  --fuzz) fuzz=1 ;;
  "") ;;
  *) echo "usage: tools/setup.sh [--fuzz]" >&2; exit 2 ;;
esac
packages=(
  build-essential cmake pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  libminizip-dev zlib1g-dev libdeflate-dev libinih-dev libgmime-3.0-dev libxxhash-dev
  libgtest-dev libgmock-dev libcli11-dev
  python3 zip unzip time
  xvfb xauth x11-apps x11-utils openbox imagemagick
  desktop-file-utils appstream help2man librsvg2-bin
  dpkg-dev fakeroot file lintian man-db
)
if [ "$fuzz" = 1 ]; then packages+=(clang libclang-rt-dev clang-format); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi
