#!/usr/bin/env bash
# The README's list of fxplay's exit statuses is the one fxplay --help
# prints from their table (host::kExitCodes), status for status and word for
# word: exit_statuses.sh README FXPLAY... (the program, with its emulator
# before it where there is one).
set -u
readme=$1; shift
# One status a line, "N text", from the list that follows the line starting
# with $2 in the text on standard input: its items are lines starting with
# $1 and the status, their wrapped lines indented further.
statuses() {
  awk -v item="^$1[0-9]" -v cut="$(( ${#1} + 1 ))" -v head="$2" '
    index($0, head) == 1 { on = 1; next }
    on && $0 ~ item { if (s != "") print s; s = substr($0, cut); next }
    on && /^   */ && s != "" { sub(/^ +/, ""); s = s " " $0; next }
    on && s != "" { print s; s = ""; exit }
    END { if (s != "") print s }' | tr -s ' '
}
listed=$(statuses "- " "fxplay's exit statuses" <"$readme")
helped=$("$@" --help | statuses "  " "exit status:")
printf 'README:\n%s\n--help:\n%s\n' "$listed" "$helped"
[ -n "$helped" ] || { echo "FAIL: fxplay --help lists no exit status"; exit 1; }
[ "$listed" = "$helped" ] || { echo "FAIL: the README's exit statuses are not the ones fxplay --help prints"; exit 1; }
echo ok
