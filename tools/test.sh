#!/usr/bin/env bash
# Installs what is needed, builds everything and runs all tests.
#   tools/test.sh              the normal build, in build/
#   tools/test.sh --sanitize   the same suite under AddressSanitizer and
#                              UndefinedBehaviorSanitizer, in build-sanitize/
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sanitize=0
case "${1:-}" in
  --sanitize) sanitize=1 ;;
  "") ;;
  *) echo "usage: tools/test.sh [--sanitize]" >&2; exit 2 ;;
esac
bash "$here/tools/setup.sh"
if [ "$sanitize" = 1 ]; then
  build="${QUORVANE_SANITIZE_BUILD_DIR:-$here/build-sanitize}"
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_SANITIZE=ON >/dev/null
  # Any report fails the test that caused it. Qt and the GL stack keep
  # allocations for the life of the process: leaks are not checked. Strict
  # string checks stay off: the X keyboard library hands strndup() buffers
  # without a final NUL, which that function allows.
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
else
  build="${QUORVANE_BUILD_DIR:-$here/build}"
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 900
