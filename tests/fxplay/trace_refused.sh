#!/usr/bin/env bash
# A --trace file that is a file the play reads is refused with one line and
# status 3, and every file stays as it was: fxplay opens no trace over it.
# In a scratch folder (@ in ARGS and LINE) lie a copy of the plug-in's shared
# object and DLL (p.so, p.dll), their world file (p.world.json), a world file
# (w.json), a symbolic link to p.so (link.so) and a hard link to w.json
# (hard.json).
# Usage: trace_refused.sh SO DLL LINE ARGS... -- FXPLAY... (the program, with
# its emulator before it where there is one)
set -u
so=$1 dll=$2 line=$3
shift 3
given=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do given+=("$1"); shift; done
[ $# -gt 1 ] || { echo "usage: trace_refused.sh SO DLL LINE ARGS... -- FXPLAY..."; exit 2; }
shift
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cp "$so" "$dir/p.so" && cp "$dll" "$dir/p.dll" || fail "cannot copy the plug-in"
echo '{"effect": {"seed": 5}}' >"$dir/p.world.json"
echo '{"battle": {"targets": [1]}}' >"$dir/w.json"
ln -s p.so "$dir/link.so" && ln "$dir/w.json" "$dir/hard.json" || fail "cannot make the links"
mkdir "$dir/kept" && cp "$dir/p.so" "$dir/p.dll" "$dir/p.world.json" "$dir/w.json" "$dir/kept/"

args=()
for a in "${given[@]}"; do args+=("${a//@/$dir}"); done
out=$("$@" "${args[@]}" 2>&1)
status=$?
printf '%s\n' "$out"
[ "$status" = 3 ] || fail "exit status $status, expected 3"
[ "$out" = "${line//@/$dir}" ] || fail "expected the one line: ${line//@/$dir}"
for f in p.so p.dll p.world.json w.json; do
  cmp -s "$dir/$f" "$dir/kept/$f" || fail "$f changed"
done
echo "ok"
