#!/usr/bin/env bash
# Runs one libFuzzer target for a number of seconds:
#   tools/fuzz.sh TARGET SECONDS [extra libFuzzer options]
# TARGET is one of: scan_folder check_folder decode_header header_param mail_date
# prefs_file profiles_ini msf_index. Needs clang (tools/setup.sh --fuzz). Builds in
# build-fuzz/; new inputs go to build-fuzz/corpus/TARGET, findings to
# build-fuzz/findings/TARGET/. Copy a finding into fuzz/corpus/TARGET/ once
# it is fixed: the normal test run then replays it.
set -euo pipefail
if [ $# -lt 2 ]; then
  sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
target="$1"
seconds="$2"
shift 2
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORVANE_FUZZ_BUILD_DIR:-$here/build-fuzz}"
if [ ! -d "$here/fuzz/corpus/$target" ]; then
  echo "fuzz.sh: no target $target" >&2
  exit 2
fi
command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is needed (tools/setup.sh --fuzz)" >&2; exit 2; }
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVANE_FUZZ=ON -DQUORVANE_BUILD_GUI=OFF -DQUORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${target}_fuzz"
mkdir -p "$build/corpus/$target" "$build/findings/$target"
exec "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$build/findings/$target/" "$@" "$build/corpus/$target" "$here/fuzz/corpus/$target"
