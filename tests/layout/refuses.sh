#!/usr/bin/env bash
# refuses.sh CHECK: the numbered-names check passes a plug-in's own names and
# fails, naming file, line and name, on one that stands elsewhere.
set -u
check=${1:?usage: refuses.sh CHECK}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/effects/spell_0123" "$tree/effects/families/ring" "$tree/fxlib"
printf 'struct Spell0123Ring {};\nconstexpr int kSpell0123Count = 2;\n' > "$tree/effects/spell_0123/spell.h"
printf 'void RingStart();\n' > "$tree/effects/families/ring/ring.h"
bash "$check" "$tree" || { echo "refused a plug-in's own names"; exit 1; }
printf '// the ring\nvoid Spell0123RingStart();\n' > "$tree/effects/families/ring/ring.h"
printf 'int x = kSpell0456Turn;\n' > "$tree/effects/spell_0123/turn.cpp"
out=$(bash "$check" "$tree") && { echo "passed names outside their plug-in's folder"; exit 1; }
for want in "effects/families/ring/ring.h:2: Spell0123RingStart is named after spell_0123" \
            "effects/spell_0123/turn.cpp:1: kSpell0456Turn is named after spell_0456"; do
  grep -qF "$want" <<<"$out" || { echo "missing: $want"; echo "$out"; exit 1; }
done
echo ok
