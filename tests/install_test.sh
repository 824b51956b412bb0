#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks what a user and a
# desktop find there: the installed programs answer --version and --help,
# the application finds its help page, the desktop entry and metainfo pass
# their validators and name the installed program and icon, the manual
# pages render, and bash completion offers commands, options and folders.
# Exits 77 (skipped) when a validator is missing; tools/setup.sh installs them.
#
# usage: install_test.sh BUILD_DIR PREFIX VERSION APP_ID
set -uo pipefail
build="$1" prefix="$2" version="$3" app_id="$4"

work="$(mktemp -d "${TMPDIR:-/tmp}/quorvane-install-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
mkdir -p "$HOME" "$TMPDIR"

failed=0 missing=()
fail() { echo "FAIL: $*"; failed=1; }
expect_eq() { [ "$2" == "$3" ] || fail "$1: expected '$3', got '$2'"; }
expect_has() { grep -qF -- "$3" <<<"$2" || fail "$1: no '$3' in: $2"; }
have() { command -v "$1" >/dev/null || { missing+=("$1"); return 1; }; }

dest="$work/dest"
if ! DESTDIR="$dest" cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  fail "cmake --install"
  exit 1
fi
root="$(realpath "$dest$prefix")"
share="$root/share"

# --- the command line ----------------------------------------------------------
cli="$root/bin/quorvane-cli"
expect_eq "quorvane-cli --version" "$("$cli" --version)" "quorvane-cli $version"
help="$("$cli" --help)" || fail "quorvane-cli --help exits $?"
expect_has "quorvane-cli --help" "$help" "Usage: quorvane-cli [global options] COMMAND"
commands="$(sed -n '/^commands:/,$p' <<<"$help" | grep -E '^  [a-z]' | awk '{print $1}')"
[ -n "$commands" ] || fail "quorvane-cli --help lists no command"

# --- the desktop application ----------------------------------------------------
if [ -x "$root/bin/quorvane" ]; then
  expect_eq "quorvane --version" "$("$root/bin/quorvane" --version)" "quorvane $version"
  # Where Help > Contents looks: beside the installed program, not in the build or source tree.
  expect_eq "help page" "$("$root/bin/quorvane" --help | sed -n 's/^help page: //p')" "$share/quorvane/html/welcome.html"

  desktop="$share/applications/$app_id.desktop"
  metainfo="$share/metainfo/$app_id.metainfo.xml"
  [ -f "$desktop" ] || fail "no desktop entry $desktop"
  [ -f "$metainfo" ] || fail "no metainfo $metainfo"
  if have desktop-file-validate; then
    # It exits 0 on warnings; only its hints are acceptable.
    if ! out="$(desktop-file-validate "$desktop" 2>&1)" || grep -qE 'error:|warning:' <<<"$out"; then
      fail "desktop-file-validate: $out"
    fi
  fi
  if have appstreamcli; then
    out="$(appstreamcli validate --pedantic --no-net --no-color "$metainfo" 2>&1)" || fail "appstreamcli: $out"
  fi
  # The entry starts the installed program and shows the installed icon.
  exec_name="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")"
  [ -x "$root/bin/$exec_name" ] || fail "Exec=$exec_name is not an installed program"
  icon="$(sed -n 's/^Icon=//p' "$desktop")"
  expect_eq "Icon=" "$icon" "$app_id"
  for f in scalable/apps/$icon.svg 16x16/apps/$icon.png 48x48/apps/$icon.png 256x256/apps/$icon.png; do
    [ -f "$share/icons/hicolor/$f" ] || fail "no icon $f"
  done
  if have file; then
    expect_has "48x48 icon" "$(file "$share/icons/hicolor/48x48/apps/$icon.png")" "48 x 48"
  fi
  expect_has "metainfo" "$(cat "$metainfo")" "<launchable type=\"desktop-id\">$app_id.desktop</launchable>"
  expect_has "metainfo" "$(cat "$metainfo")" "<release version=\"$version\""
fi

# --- manual pages ---------------------------------------------------------------
for page in quorvane quorvane-cli; do
  [ "$page" == quorvane ] && [ ! -x "$root/bin/quorvane" ] && continue
  file="$share/man/man1/$page.1.gz"
  [ -f "$file" ] || { fail "no manual page $file"; continue; }
  if have man; then
    text="$(MANWIDTH=100 man --warnings -l "$file" 2>"$work/man.err")" || fail "man $page"
    [ ! -s "$work/man.err" ] || fail "man $page warns: $(cat "$work/man.err")"
    if [ "$page" == quorvane-cli ]; then
      for c in $commands; do expect_has "man quorvane-cli" "$text" "$c"; done
      expect_has "man quorvane-cli" "$text" "EXIT STATUS"
    fi
  fi
done

# --- bash completion ------------------------------------------------------------
completion="$share/bash-completion/completions/quorvane-cli"
if [ -f "$completion" ]; then
  store="$("$cli" demo-store)"
  # Prints the candidates for the words given, the last one being completed.
  complete_words() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _quorvane_cli; printf "%s\n" "${COMPREPLY[@]}"' \
      _ "$completion" "$cli" "$@"
  }
  expect_eq "complete 'co'" "$(complete_words co | sort | tr '\n' ' ')" "compact "
  expect_has "complete commands" "$(complete_words '')" "strip-attachments"
  expect_has "complete 'undelete --'" "$(complete_words undelete --)" "--pick"
  expect_has "complete 'undelete --'" "$(complete_words undelete --)" "--folder"
  expect_eq "complete '--backup-mode s'" "$(complete_words --backup-mode s)" "same"
  expect_eq "complete '--folder Inbox/W'" \
    "$(complete_words --local-folders "$store" --folder Inbox/W | tr '\n' ' ')" "Inbox/Work Inbox/Work/Projects "
  expect_eq "complete '--folder=S'" "$(complete_words --local-folders="$store" compact --folder=S)" "--folder=Sent"
else
  fail "no bash completion $completion"
fi

if [ "$failed" -ne 0 ]; then exit 1; fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIPPED checks: not installed: ${missing[*]}"
  exit 77
fi
echo "install test passed"
