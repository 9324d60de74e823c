#!/usr/bin/env bash
# A clone at a path that holds spaces and non-ASCII letters builds, plays and
# tests as this tree does, and builds the same DLLs byte for byte: copies the
# source tree (without out/ and .git) under "Mes projets/fx ü/", builds a few
# plug-ins there with both presets (the DLL build's compile rule rewrites
# every object), the player (linking this build's host library), the DLL
# reader, the sweep and a test program,
# runs the tests that take them (fxplay's, the layout checks, the frame
# tests, the DLL checks, a playthrough and a sweep), configures the
# sanitizer build, runs the scripts a user runs
# (./fxplay, tools/play-all.sh), and compares the named DLLs with the ones
# this tree's build wrote.
# Usage: odd_path.sh SOURCE_DIR OUT_DIR BUILD_DIR EPOCH DLL...
#   BUILD_DIR: this linux32 build, whose host library the copy links;
#   EPOCH: the build time this build was configured with
#   (FX_SOURCE_DATE_EPOCH); DLL: a path under out/, as dll/spell_0307.dll or
#   test-dll/frame_probe.dll. FX_FORCE_EMULATOR in the environment: the
#   emulator this build was made to run 32-bit programs through, if any.
set -uo pipefail
src=$1 out=$2 host_from=$3 epoch=$4; shift 4
# As many jobs as the machine has cores: the test's steps are few and run one
# after another, and it is the longest test.
jobs=$(nproc)
emulator=${FX_FORCE_EMULATOR:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/fx-odd-path.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
clone="$work/Mes projets/fx ü/clone"
mkdir -p "$clone"
tar -C "$src" --exclude=./out --exclude=./.git -cf - . | tar -C "$clone" -xf - || exit 1
cd "$clone" || exit 1

# step LOG COMMAND...: runs one step, its output in LOG; on failure shows
# the end of it and stops.
step() {
  local log="$work/$1"; shift
  if ! "$@" >"$log" 2>&1; then
    echo "FAIL in $clone: $*"; tail -30 "$log"; exit 1
  fi
}
# The plug-ins the tests below play: fxplay's tests play spell_0005,
# spell_0010 and spell_0297, spell_0307's DLL against spell_0412's shared
# object, and list spell_0150, 0159, 0307, 0353 and 0412.
plugins=(spell_0005 spell_0010 spell_0150 spell_0159 spell_0184 spell_0297 spell_0307 spell_0353 spell_0412)
step configure-win32.log cmake --preset win32 -DFX_SOURCE_DATE_EPOCH="$epoch"
step build-win32.log cmake --build --preset win32 -j "$jobs" --target "${plugins[@]}" frame_probe guard_probe pe_fixture \
  dllcheck_extra_export dllcheck_bad_import dllcheck_static_ctor dllcheck_zero_fill dllcheck_bad_table
# The host library is this build's (its objects hold no path; compiling it
# again is most of the linux32 build's time).
step configure-linux32.log cmake --preset linux32 -DFX_FORCE_EMULATOR="$emulator" -DFX_HOST_FROM="$host_from"
step build-linux32.log cmake --build --preset linux32 -j "$jobs" --target "${plugins[@]}" frame_probe guard_probe fxplay \
  fxplay_here fx_sweep dll_reader fx_frame_tests
step tests-by-label.log ctest --preset linux32 -j "$jobs" -L '^(fxplay|layout|frame)$'
step tests-by-name.log ctest --preset linux32 -j "$jobs" \
  -R '^(play\.spell_0307|sweep\.spell_0307|dll_check\.(test_plugin|refuses))$'
grep -q "100% tests passed, 0 tests failed out of 4$" "$work/tests-by-name.log" ||
  { echo "FAIL: the named tests did not all run"; cat "$work/tests-by-name.log"; exit 1; }
# The sanitizer build configures there, naming the linux32 build's test
# objects it links. (Building it would build every test program of the
# linux32 build first.)
step configure-asan.log cmake --preset linux32-asan -DFX_FORCE_EMULATOR="$emulator"
step fxplay.log ./fxplay --dll spell_0307
step play-all.log tools/play-all.sh
grep -q "^total: ${#plugins[@]} plug-ins played, ${#plugins[@]} ended" "$work/play-all.log" ||
  { echo "FAIL: tools/play-all.sh did not play the ${#plugins[@]} plug-ins"; cat "$work/play-all.log"; exit 1; }
echo "ok: built, tested and played at $clone"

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
