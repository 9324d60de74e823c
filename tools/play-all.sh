#!/usr/bin/env bash
# Plays every built plug-in in the test host, its shared object and its DLL,
# each whatever the other's outcome, and prints one line for each plug-in
# that names both outcomes: the summary once, followed by "(shared object
# and DLL)", where both ended with every check passed the same way, else
# the shared object's and the DLL's each; then a total line. A plug-in
# passes when both builds pass and their summaries agree. As many plug-ins
# play at once as the machine has cores (FX_JOBS sets another number); each
# one's output is kept apart and printed whole, in plug-in order, as soon as
# it and every plug-in before it are done. Exits 0 when every plug-in
# passes, 1 when one does not, 2 when they cannot be played.
set -uo pipefail
if [ $# -gt 0 ]; then
  case $1 in
    -h | --help)
      # The comment above is the usage.
      usage=$(sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0")
      printf 'usage: tools/play-all.sh\n%s\n' "$usage" || exit 2
      exit 0 ;;
    *) printf 'play-all: takes no arguments (%q was given; tools/play-all.sh --help says what it does)\n' "$1" >&2
       exit 2 ;;
  esac
fi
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

# One plug-in: both plays, their lines and status in files of its own; the
# status file comes last, when the output is whole. The player runs without
# a shell of its own between (each process costs, many at once).
play_one() {
  local name=$1 out=$work/$1
  shift
  # (The shell's own line on a player that died goes with the plug-in's.)
  local so dll
  { "$@" "$name" >"$out.so"; so=$?; } 2>"$out.err"
  { "$@" --dll "$name" >"$out.dll"; dll=$?; } 2>>"$out.err"
  # A build's outcome (into says): its summary after the name, or why it
  # has none.
  local says line so_says dll_says
  outcome() {
    line=
    IFS= read -r line <"$2"
    if [ -n "$line" ]; then
      says=${line#"$name: "}
    elif [ "$1" -gt 128 ]; then
      says="the player died of signal $(($1 - 128))"
    else
      says="not played (status $1; its reason follows)"
    fi
  }
  outcome $so "$out.so" && so_says=$says
  outcome $dll "$out.dll" && dll_says=$says
  if [ $so = 0 ] && [ $dll = 0 ] && [ "$so_says" = "$dll_says" ]; then
    echo "$name: $so_says (shared object and DLL)" >"$out.out"
    echo 0 >"$out.status.tmp"
  else
    echo "$name: shared object: $so_says; DLL: $dll_says" >"$out.out"
    echo 1 >"$out.status.tmp"
  fi
  mv "$out.status.tmp" "$out.status"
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
