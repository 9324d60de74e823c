#!/usr/bin/env bash
# refuses.sh CHECK: the numbered-names check passes a plug-in's own names,
# a plug-in's file name and three-digit counts in shared code, and fails,
# naming file, line and name and where the name goes, on a SpellNNNN name
# outside its plug-in's folder and on any name in shared code that carries
# a four-digit number.
set -u
check=${1:?usage: refuses.sh CHECK}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/effects/spell_0123" "$tree/effects/families/ring" "$tree/fxlib" "$tree/host"
printf 'struct Spell0123Ring {};\nconstexpr int kSpell0123Count = 2;\nconstexpr int kRing0123 = 1;\n' \
  > "$tree/effects/spell_0123/spell.h"
printf '// spell_0123 plays it twice.\nvoid RingStart();\nextern const float RingEyeFrame165[3];\n' \
  > "$tree/effects/families/ring/ring.h"
printf 'const char* kName = "spell_0123";\nint Bone290Point;\n' > "$tree/host/names.cpp"
bash "$check" "$tree" || { echo "refused a plug-in's own names, its file name or a count"; exit 1; }
printf '// the ring\nvoid Spell0123RingStart();\ninline constexpr int kRingAim0123 = 2;\n' \
  > "$tree/effects/families/ring/ring.h"
printf 'int x = kSpell0456Turn;\n' > "$tree/effects/spell_0123/turn.cpp"
printf 'void Turn0456();\n' > "$tree/fxlib/turn.h"
out=$(bash "$check" "$tree") && { echo "passed numbered names outside their plug-in's folder"; exit 1; }
for want in "effects/families/ring/ring.h:2: Spell0123RingStart is named after spell_0123" \
            "effects/spell_0123/turn.cpp:1: kSpell0456Turn is named after spell_0456" \
            "effects/families/ring/ring.h:3: kRingAim0123 carries the plug-in number 0123 in shared code" \
            "goes in effects/spell_0123/" \
            "fxlib/turn.h:1: Turn0456 carries the plug-in number 0456 in shared code"; do
  grep -qF "$want" <<<"$out" || { echo "missing: $want"; echo "$out"; exit 1; }
done
# A SpellNNNN name is reported once, not again as a number in shared code.
[ "$(grep -c Spell0123RingStart <<<"$out")" = 1 ] || { echo "reported twice:"; echo "$out"; exit 1; }
echo ok
