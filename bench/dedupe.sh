#!/bin/bash
# Duplicate removal against `cp` of the same data; see rewrite_step.sh.
#   bench/dedupe.sh [BUILD_DIR] [SIZE]     defaults: build, 1G
exec bash "$(dirname "$0")/rewrite_step.sh" dedupe "$@"
