#!/bin/bash
# Attachment removal (every attachment of 64 KiB or more) against `cp` of the same data; see rewrite_step.sh.
#   bench/strip.sh [BUILD_DIR] [SIZE]     defaults: build, 1G
exec bash "$(dirname "$0")/rewrite_step.sh" strip "$@"
