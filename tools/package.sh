#!/usr/bin/env bash
# Builds the Debian package of Quorvane: a release build with Debian's
# hardening flags, installed under /usr, packed by CPack (the dependencies
# found by dpkg-shlibdeps) and checked by lintian, which must report no
# error. Prints the package's path on the last line.
#
# QUORVANE_PACKAGE_BUILD_DIR: the build directory (default build-package/).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/tools/setup.sh" >&2
build="${QUORVANE_PACKAGE_BUILD_DIR:-$here/build-package}"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_DEBIAN_PACKAGE=ON >&2
cmake --build "$build" -j "$(nproc)" >&2
rm -f "$build"/quorvane_*.deb
(cd "$build" && cpack -G DEB) >&2
deb="$(ls "$build"/quorvane_*.deb)"

echo "lintian:" >&2
lintian --info --display-info "$deb" >&2 || {
  echo "package.sh: lintian reports errors on $deb" >&2
  exit 1
}
echo "$deb"
