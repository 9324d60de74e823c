#!/usr/bin/env bash
# readme_example.sh ROOT: the playthrough example of README.md is the code a
# test compiles and runs. The lines between the marks "README example begin"
# and "README example end" of the test source below stand in the README as
# one block of code, each indented by six spaces beyond the source's own
# indentation of the first line, in the same order.
set -u
root=${1:?usage: readme_example.sh ROOT}
source=tests/families/multi_hit/readme_example_test.cpp
cd "$root" || exit 2
[ -f README.md ] && [ -f "$source" ] || { echo "readme_example.sh: $root lacks README.md or $source"; exit 2; }
body=$(sed -n '/README example begin/,/README example end/p' "$source" | sed '1d;$d')
[ -n "$body" ] || { echo "$source: no lines between the README example marks"; exit 1; }
indent=$(head -1 <<<"$body" | sed 's/[^ ].*//')
block=$(while IFS= read -r line; do
  case "$line" in
    "$indent"*) printf '      %s\n' "${line#"$indent"}" ;;
    "") printf '\n' ;;
    *) printf '      %s\n' "$line" ;;
  esac
done <<<"$body")
readme=$(<README.md)
if [[ $readme != *"$block"* ]]; then
  echo "README.md does not show the example of $source as it stands there; the block it should hold:"
  echo "$block"
  exit 1
fi
echo ok
