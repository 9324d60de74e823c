#!/usr/bin/env bash
# Plays a plug-in as shared object and as DLL with the same seed and world and
# passes when the two traces agree call for call: same_trace.sh FXPLAY SO DLL [options...]
fxplay=$1 so=$2 dll=$3; shift 3
dir=$(mktemp -d); trap 'rm -rf "$dir"' EXIT
$fxplay "$@" --trace "$dir/so.jsonl" "$so" || { echo "FAIL: shared object did not play to its end"; exit 1; }
$fxplay "$@" --trace "$dir/dll.jsonl" "$dll" || { echo "FAIL: DLL did not play to its end"; exit 1; }
[ -s "$dir/so.jsonl" ] || { echo "FAIL: empty trace"; exit 1; }
if ! cmp -s "$dir/so.jsonl" "$dir/dll.jsonl"; then
  echo "FAIL: traces differ"; diff "$dir/so.jsonl" "$dir/dll.jsonl" | head -20; exit 1
fi
echo "traces agree: $(wc -l <"$dir/so.jsonl") events"
