#!/usr/bin/env bash
# Plays one plug-in, shared object and DLL, at 0, 1, 8 and 32 targets with
# frame steps 1 and 3, and in every world file given; passes when every play
# ends with every end check passed.
# Usage: sweep.sh "FXPLAY..." SO DLL [WORLD.json...]
fxplay=$1 so=$2 dll=$3; shift 3
plays=0 failed=0
play() {
  plays=$((plays + 1))
  local out
  if ! out=$($fxplay --quiet "$@" 2>&1); then
    failed=$((failed + 1))
    echo "FAIL: fxplay $*: ${out:0:300}"
  fi
}
for file in "$so" "$dll"; do
  for targets in 0 1 8 32; do
    for step in 1 3; do
      play --targets "$targets" --frame-step "$step" "$file"
    done
  done
  for world in "$@"; do
    play --world "$world" "$file"
  done
done
echo "$plays plays, $failed failed"
[ "$failed" -eq 0 ]
