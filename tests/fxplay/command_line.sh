#!/usr/bin/env bash
# Runs one row of the table of fxplay's command lines (command_lines.txt):
#   command_line.sh TABLE ROW SCRATCH -- FXPLAY...
# (FXPLAY... the player, with its emulator before it where there is one).
# The row's command runs in bash with pipefail, in the folder SCRATCH/ROW made
# afresh, with the function fxplay (the player), the array player (the same
# as one command, for a player run in the background), the function
# fxplay_here (the player of a build in the current folder, $here, through
# $emulator where there is one) and the variables the table's head names in
# its environment. It passes when the command exits with the row's status
# and one line of what it printed (both streams) is the row's line, @ in it
# standing for the folder; with "only" after the status, that line is all
# it printed.
set -u
table=$1 name=$2 scratch=$3
shift 4
player=("$@")
fxplay() { "${player[@]}" "$@"; }
fxplay_here() { ${emulator:+"$emulator"} "$here" "$@"; }

found=
while IFS= read -r row; do
  [[ $row =~ ^([a-z0-9_]+)\ *\|\ *([0-9]+)(\ only)?\ *\|\ (.*)$ ]] || continue
  [ "${BASH_REMATCH[1]}" = "$name" ] || continue
  found=1 want=${BASH_REMATCH[2]} only=${BASH_REMATCH[3]} rest=${BASH_REMATCH[4]}
  line=${rest%% | *} command=${rest#* | }
  line=${line%"${line##*[! ]}"}  # without the spaces that align the column
  break
done <"$table"
[ -n "$found" ] || { echo "FAIL: no row $name in $table"; exit 2; }

dir=$scratch/$name
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 2
line=${line//@/$dir}
out=$(set -o pipefail; eval "$command" 2>&1 </dev/null)
got=$?
printf '%s\n' "$out"
echo "-- $command"
[ "$got" = "$want" ] || { echo "FAIL: exit status $got, expected $want"; exit 1; }
if [ -n "$only" ]; then
  [ "$out" = "$line" ] || { echo "FAIL: expected this line alone: $line"; exit 1; }
else
  grep -qxF -- "$line" <<<"$out" || { echo "FAIL: no line is: $line"; exit 1; }
fi
exit 0
