#!/usr/bin/env bash
# plugin_memory_refuses.sh CHECK: the check of how the host reaches plug-in
# memory passes the tree plugin_memory/passes (reads and writes through the
# module that owns it and its views, look-alikes that reach nothing, the
# host's own pointers, the places let through by design), and fails on the
# files of plugin_memory/refused, each a raw form a model author writes by
# habit (raw reads, casts of address numbers in every form, raw write
# helpers, unchecked view makers, in a .inc file as well): it names each
# line marked "refused: FORM" by file and line with that form and where the
# access goes instead, and no other line.
set -u
check=${1:?usage: plugin_memory_refuses.sh CHECK}
fixtures=$(cd "$(dirname "$0")" && pwd)/plugin_memory
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp -R "$fixtures/passes/host" "$tree/"
out=$(bash "$check" "$tree") || { echo "refused what goes through the module, look-alikes or what is let through:"; echo "$out"; exit 1; }
cp "$fixtures/refused/"* "$tree/host/domains/draw/"
out=$(bash "$check" "$tree") && { echo "passed raw forms of reaching plug-in memory"; exit 1; }
expected=$(cd "$fixtures/refused" && grep -n '// refused: ' -- * |
  sed -E 's|^([^:]*):([0-9]+):.*// refused: (.*)$|host/domains/draw/\1:\2: (\3)|' | LC_ALL=C sort)
found=$(grep '^host/' <<<"$out" | sed -E 's|^([^:]*:[0-9]+): [a-z -]+ (\([^)]*\)): .*$|\1: \2|' | LC_ALL=C sort)
[ "$expected" = "$found" ] || {
  echo "the lines refused are not those marked (< marked, > refused):"
  diff <(echo "$expected") <(echo "$found")
  exit 1
}
# Each refusal says where the access goes instead.
grep '^host/' <<<"$out" | grep -qvE "\): (read it through|write through|keep the address|take the views) " &&
  { echo "a refusal without its way instead:"; echo "$out"; exit 1; }
echo ok
