#!/bin/sh
# Writes the Debian changelog of one version from CHANGELOG.md (Keep a
# Changelog form), so that the package says what the release notes say:
#   debian-changelog.sh CHANGELOG.md VERSION "MAINTAINER <mail>" "RFC 2822 DATE"
# The version's "### Added" groups become "[ Added ]" lines, its "- " items
# "* " entries. A version CHANGELOG.md does not list gets one line saying so.
set -eu
changes="$(awk -v v="$2" '
  index($0, "## [" v "]") == 1 { on = 1; next }
  /^## \[/ { on = 0 }
  on' "$1" | sed -e '/^$/d' -e 's/^  /    /' -e 's/^- /  * /' -e 's/^### \(.*\)$/  [ \1 ]/')"
[ -n "$changes" ] || changes="  * Release $2."
printf 'quorvane (%s) unstable; urgency=medium\n\n%s\n\n -- %s  %s\n' "$2" "$changes" "$3" "$4"
