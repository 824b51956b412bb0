#!/usr/bin/env bash
# Bash completion of quorvane-cli, as the shell calls it: directories with
# blanks and ~, --opt=value in both of the shell's splittings, --save-to,
# files after --archive, profile and account names, the values of
# --line-ends, command options (each once, and only for the commands that
# take them) and --folder paths.
#   completion_test.sh COMPLETION_FILE QUORVANE_CLI
set -u
completion="$1"
cli="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" TMPDIR="$work"
mkdir -p "$HOME/mail backups"
: >"$HOME/mail backups/backup_Inbox.zip"
"$cli" demo-store "$HOME/.thunderbird" >/dev/null || exit 1
local_dir="$HOME/.thunderbird/Profiles/demo.default/Mail"

source "$completion"
compopt() { :; }  # only readline's own completion has options to set
failures=0
expect() {  # expect "WANTED REPLIES" WORD...
  local wanted="$1"
  shift
  COMP_WORDS=("$cli" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _quorvane_cli
  local got
  got="$(printf '[%s]' "${COMPREPLY[@]}")"
  if [[ "$got" != "$wanted" ]]; then
    echo "FAIL: $* -> $got, wanted $wanted"
    failures=$((failures + 1))
  fi
}

expect "[$(printf %q "$local_dir/Local Folders")/]" --local-folders "$local_dir/Lo"
expect "[$(printf %q "$local_dir/Local Folders")/]" --local-folders "$(printf %q "$local_dir/Local F")"
expect "[$local_dir/Local Folders/]" --local-folders "\"$local_dir/Lo"
expect '[~/mail\ backups/]' backup --to '~/ma'
expect '[~/mail\ backups/]' backup --to = '~/ma'
expect '[--to=~/mail\ backups/]' backup '--to=~/ma'
expect '[~/mail\ backups/]' strip-attachments --save-to '~/m'
expect '[demo]' --profile ''
expect '[Local\ Folders]' --account 'Lo'
expect '[Blogs\ \&\ News\ Feeds]' --account = 'Bl'
expect '[--save-to]' strip-attachments --sa
expect '[~/mail\ backups/backup_Inbox.zip]' check --archive '~/mail\ backups/b'
expect '[~/mail\ backups/]' check --archive '~/ma'
expect '[crlf]' --line-ends c
expect '[--line-ends=keep]' '--line-ends=k'
expect '[--debuglevel]' --deb
expect '[--list]' dedupe --lis
expect '[]' backup --lis
expect '[]' --lis
expect '[scan]' sc
expect '[Inbox][Inbox/Work][Inbox/Work/Projects]' --folder In
exit $((failures > 0))
