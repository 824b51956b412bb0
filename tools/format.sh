#!/usr/bin/env bash
# Formats every C++ file of the project with clang-format and the project's
# .clang-format; with --check it changes nothing and fails when a file would
# change, naming it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ "${1:-}" == "--check" ]]; then
  clang-format --dry-run -Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
