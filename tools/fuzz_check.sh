#!/usr/bin/env bash
# Builds every fuzz target with clang and libFuzzer and replays its
# checked-in corpus once; with SECONDS, also fuzzes each target that long.
#   tools/fuzz_check.sh [SECONDS]
# Builds in build-fuzz/ (QUORVANE_FUZZ_BUILD_DIR), as tools/fuzz.sh does, so
# a target that stopped compiling with clang, or an input in fuzz/corpus/
# that crashes again, fails here. New inputs found go to build-fuzz/corpus/,
# never into the checked-in corpus; findings to build-fuzz/findings/TARGET/.
set -euo pipefail
seconds="${1:-0}"
case "$seconds" in
  ''|*[!0-9]*) echo "usage: tools/fuzz_check.sh [SECONDS]" >&2; exit 2 ;;
esac
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORVANE_FUZZ_BUILD_DIR:-$here/build-fuzz}"
bash "$here/tools/setup.sh" --fuzz
targets=()
for dir in "$here"/fuzz/corpus/*/; do
  targets+=("$(basename "$dir")")
done
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUORVANE_FUZZ=ON -DQUORVANE_BUILD_GUI=OFF -DQUORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/%/_fuzz}"
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target" "$build/findings/$target"
  echo "fuzz_check: replaying the corpus of $target"
  # The scratch directory comes first: libFuzzer adds what it finds there.
  "$build/fuzz/${target}_fuzz" -runs=0 -artifact_prefix="$build/findings/$target/" \
    "$build/corpus/$target" "$here/fuzz/corpus/$target"
  if [ "$seconds" -gt 0 ]; then
    echo "fuzz_check: fuzzing $target for $seconds s"
    "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/findings/$target/" "$build/corpus/$target" "$here/fuzz/corpus/$target"
  fi
done
echo "fuzz_check: ${#targets[@]} targets built and replayed"
