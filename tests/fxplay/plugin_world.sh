#!/usr/bin/env bash
# A plug-in's own world is read from beside its file, whatever the file is
# called: a copy of the plug-in under another name plays as the plug-in with
# NAME.world.json beside it, and without it in the host's plain defaults,
# which are what the plug-in plays with its own fields set back by --world.
# A --world file applies on top of the plug-in's own world.
#
# Usage: plugin_world.sh SO DLL PLAIN.json HALF.json LINE... -- FXPLAY...
#   PLAIN.json sets every field of the plug-in's own world back to its plain
#   default; HALF.json one of them only; each LINE is one that --print-world
#   shows with HALF.json on top of the plug-in's world (from either);
#   FXPLAY... the program, with its emulator before it where there is one.
set -u
so=$1 dll=$2 plain=$3 half=$4
shift 4
lines=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do lines+=("$1"); shift; done
[ $# -gt 1 ] || { echo "usage: plugin_world.sh SO DLL PLAIN HALF LINE... -- FXPLAY..."; exit 2; }
shift
player=("$@")
fxplay() { "${player[@]}" "$@"; }
own=${so%.*}.world.json
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
[ -f "$own" ] || fail "no world file $own beside $so"

for file in "$so" "$dll"; do
  copy="$dir/renamed.${file##*.}"
  cp "$file" "$copy"
  cp "$own" "$dir/renamed.world.json"
  fxplay --trace "$dir/own" "$file" >/dev/null
  fxplay --trace "$dir/copy" "$copy" >/dev/null
  cmp -s "$dir/own" "$dir/copy" || fail "the copy of $file with its world file plays otherwise than $file"
  rm "$dir/renamed.world.json"
  fxplay --trace "$dir/copy" "$copy" >/dev/null
  cmp -s "$dir/own" "$dir/copy" && fail "the copy of $file without its world file plays as with it"
  fxplay --world "$plain" --trace "$dir/own" "$file" >/dev/null
  cmp -s "$dir/own" "$dir/copy" || fail "the copy of $file without its world file is not played in the plain defaults"
done

# The world printed: the plain defaults for the copy, the plug-in's own world
# with the world file given on top of it for the plug-in.
[ "$(fxplay --print-world "$dir/renamed.so")" = "$(fxplay --print-world)" ] ||
  fail "--print-world of the copy without its world file is not the plain default world"
[ "$(fxplay --print-world --world "$plain" "$so")" = "$(fxplay --print-world)" ] ||
  fail "--print-world with $plain is not the plain default world"
mixed=$(fxplay --print-world --world "$half" "$so")
for line in "${lines[@]}"; do
  grep -qF -- "$line" <<<"$mixed" || fail "--print-world --world $half $so does not show: $line"
done
echo "ok"
