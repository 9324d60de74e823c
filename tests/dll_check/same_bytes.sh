#!/usr/bin/env bash
# Two clones at different paths build the same DLLs, byte for byte: copies
# the source tree (without out/ and .git) to a directory at another path,
# builds the named DLLs there with the win32 preset and compares each with
# the one this tree's build wrote.
# Usage: same_bytes.sh SOURCE_DIR OUT_DIR EPOCH JOBS DLL...
#   DLL: a path under out/, as dll/spell_0307.dll or test-dll/frame_probe.dll;
#   EPOCH: the build time the build was configured with (FX_SOURCE_DATE_EPOCH).
set -uo pipefail
src=$1 out=$2 epoch=$3 jobs=$4; shift 4
work=$(mktemp -d "${TMPDIR:-/tmp}/fx-same-bytes.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
# A longer path than the tree's own, in another place.
clone="$work/another/clone/of/the/tree"
mkdir -p "$clone"
tar -C "$src" --exclude=./out --exclude=./.git -cf - . | tar -C "$clone" -xf - || exit 1
cd "$clone" || exit 1
if ! cmake --preset win32 -DFX_SOURCE_DATE_EPOCH="$epoch" >"$work/configure.log" 2>&1; then
  echo "configuring the copy failed:"; tail -20 "$work/configure.log"; exit 1
fi
targets=()
for dll in "$@"; do targets+=("$(basename "$dll" .dll)"); done
if ! cmake --build --preset win32 -j "$jobs" --target "${targets[@]}" >"$work/build.log" 2>&1; then
  echo "building the copy failed:"; tail -20 "$work/build.log"; exit 1
fi
status=0
for dll in "$@"; do
  if [ ! -f "$out/$dll" ]; then
    echo "FAIL: $out/$dll is not built"; status=1
  elif cmp -s "$out/$dll" "$clone/out/$dll"; then
    echo "ok: $dll: the same $(wc -c <"$out/$dll") bytes at $clone"
  else
    echo "FAIL: $dll differs between $src and $clone: $(cmp "$out/$dll" "$clone/out/$dll" | head -1)"; status=1
  fi
done
exit $status
