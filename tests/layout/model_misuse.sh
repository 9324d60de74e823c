#!/usr/bin/env bash
# model_misuse.sh SOURCE COMPILER [FLAGS...]: SOURCE (model_misuse.cpp)
# compiles with an error on each line marked "refused" and on no other:
# every way a model could make a view of a call's arguments but through its
# Args<R> (a check of its own, another routine's views, a copy of the call,
# a view of an extent it names, the text's raw bytes) is refused by the
# compiler.
set -u
source=${1:?usage: model_misuse.sh SOURCE COMPILER [FLAGS...]}
shift
out=$("$@" -fsyntax-only -fmax-errors=0 "$source" 2>&1) && { echo "$source compiled: no misuse was refused"; exit 1; }
name=$(basename "$source")
expected=$(grep -n '// refused$' "$source" | cut -d: -f1 | sort -n)
found=$(grep -oE "^[^:]*$name:[0-9]+:[0-9]+: error:" <<<"$out" | cut -d: -f2 | sort -nu)
[ "$expected" = "$found" ] || {
  echo "the lines with an error are not those marked (< marked, > with an error):"
  diff <(echo "$expected") <(echo "$found")
  echo "$out"
  exit 1
}
echo ok
