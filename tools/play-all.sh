#!/usr/bin/env bash
# Plays every built plug-in in the test host: its shared object (one summary
# line each), then its DLL, which must end the same way; then a total line.
# As many plug-ins play at once as the machine has cores (FX_JOBS sets
# another number); each one's output is kept apart and printed whole, in
# plug-in order, as soon as it and every plug-in before it are done.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${FX_JOBS:-$(nproc)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "play-all: FX_JOBS must be a positive number, not '$jobs'" >&2; exit 2; }
names=()
for dll in out/dll/spell_*.dll; do
  [ -e "$dll" ] && names+=("$(basename "$dll" .dll)")
done
work=$(mktemp -d "${TMPDIR:-/tmp}/fx-play-all.XXXXXX") || exit 2
player=
trap '[ -n "$player" ] && kill "$player" 2>/dev/null; rm -rf "$work"' EXIT

. tools/player.sh
fx_find_player . || { echo "play-all: fxplay is not built; run ./build.sh" >&2; exit 2; }

# One plug-in: both plays, their output and status in files of its own; the
# status file comes last, when the output is whole. The player runs without
# a shell of its own between (each process costs, many at once).
play_one() {
  local name=$1 out=$work/$1
  shift
  { "$@" "$name" && "$@" --quiet --dll "$name"; } >"$out.out" 2>"$out.err"
  local status=$?
  # A player that died of a signal printed no line of its own.
  [ $status -gt 128 ] && echo "$name: the player died of signal $((status - 128))" >>"$out.err"
  echo $status >"$out.status.tmp" && mv "$out.status.tmp" "$out.status"
}
export -f play_one
export work
printf '%s\0' "${names[@]}" | xargs -0 -r -I{} -P "$jobs" bash -c 'play_one "$@"' play_one {} "${fx_player[@]}" &
player=$!

total=0 ok=0
for name in "${names[@]}"; do
  total=$((total + 1))
  # Each play ends within its frame cap; the wait ends too if the players
  # stopped without writing this plug-in's status.
  while [ ! -e "$work/$name.status" ] && kill -0 "$player" 2>/dev/null; do sleep 0.05; done
  cat "$work/$name.out" 2>/dev/null
  cat "$work/$name.err" >&2 2>/dev/null
  if [ "$(cat "$work/$name.status" 2>/dev/null)" = 0 ]; then
    ok=$((ok + 1))
  elif [ ! -e "$work/$name.status" ]; then
    echo "$name: not played (the players stopped before it)" >&2
  fi
  rm -f "$work/$name".*
done
wait "$player" 2>/dev/null
player=
echo "total: $total plug-ins played, $ok ended with every check passed (shared object and DLL), $((total - ok)) failed"
[ "$ok" -eq "$total" ]
