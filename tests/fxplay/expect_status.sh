#!/usr/bin/env bash
# Runs a command and passes when it exits with the expected status and, if
# given, its output contains the expected text: expect_status.sh CODE TEXT CMD...
want=$1 text=$2; shift 2
out=$("$@" 2>&1); got=$?
echo "$out"
[ "$got" -eq "$want" ] || { echo "FAIL: exit status $got, expected $want"; exit 1; }
[ -z "$text" ] || grep -qF -- "$text" <<<"$out" || { echo "FAIL: output lacks '$text'"; exit 1; }
exit 0
