#!/usr/bin/env bash
# tools/play-all.sh plays both builds of every plug-in, the DLL also where
# the shared object failed, and names both outcomes on the plug-in's line:
# play_all.sh SOURCE_DIR. It runs the script in a tree of its own whose
# player is a stand-in that answers each plug-in and build as written below
# (a play that passes, one that fails an end check, one refused, a player
# that dies, two builds that end otherwise).
set -u
src=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir -p "$dir/tools" "$dir/out/dll" "$dir/out/build/linux32/tools" "$dir/out/build/linux32/probe32"
cp "$src/tools/play-all.sh" "$src/tools/player.sh" "$dir/tools/"
: >"$dir/out/build/linux32/emulator"
printf '#!/bin/sh\nexit 0\n' >"$dir/out/build/linux32/probe32/probe"
ok="sounds 0, hits 0, instances 0/0, work areas 1/1: ok"
cat >"$dir/out/build/linux32/tools/fxplay" <<PLAYER
#!/usr/bin/env bash
build=so
[ "\$1" = --dll ] && { build=dll; shift; }
case "\$1.\$build" in
  spell_0001.*) echo "\$1: ended at frame 5, $ok" ;;
  spell_0002.so) echo "\$1: ended at frame 5, sounds 0, hits 0, instances 0/0, work areas 1/0: never freed"; exit 2 ;;
  spell_0002.dll) echo "\$1: ended at frame 5, $ok" ;;
  spell_0003.so) echo "fxplay: \$1: cannot load: broken" >&2; exit 3 ;;
  spell_0003.dll) echo "\$1: ended at frame 5, $ok" ;;
  spell_0004.so) echo "\$1: ended at frame 5, $ok" ;;
  spell_0004.dll) kill -SEGV \$\$ ;;
  spell_0005.so) echo "\$1: ended at frame 5, $ok" ;;
  spell_0005.dll) echo "\$1: ended at frame 6, $ok" ;;
esac
PLAYER
chmod +x "$dir/out/build/linux32/tools/fxplay" "$dir/out/build/linux32/probe32/probe"
for n in 1 2 3 4 5; do : >"$dir/out/dll/spell_000$n.dll"; done

out=$(FX_JOBS=2 "$dir/tools/play-all.sh" 2>&1)
status=$?
printf '%s\n' "$out"
[ "$status" = 1 ] || fail "exit status $status, expected 1"
for line in \
  "spell_0001: ended at frame 5, $ok (shared object and DLL)" \
  "spell_0002: shared object: ended at frame 5, sounds 0, hits 0, instances 0/0, work areas 1/0: never freed; DLL: ended at frame 5, $ok" \
  "spell_0003: shared object: not played (status 3; its reason follows); DLL: ended at frame 5, $ok" \
  "fxplay: spell_0003: cannot load: broken" \
  "spell_0004: shared object: ended at frame 5, $ok; DLL: the player died of signal 11" \
  "spell_0005: shared object: ended at frame 5, $ok; DLL: ended at frame 6, $ok" \
  "total: 5 plug-ins played, 1 ended with every check passed (shared object and DLL), 4 failed"; do
  grep -qxF -- "$line" <<<"$out" || fail "no line is: $line"
done
echo ok
