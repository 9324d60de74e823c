#!/usr/bin/env bash
# numbered_names.sh ROOT: fails on a plug-in's number where it does not
# belong.
#  - A name of the form SpellNNNN... (or kSpellNNNN...) outside
#    effects/spell_NNNN/.
#  - Any other name that carries a four-digit number (kCurveAim0155,
#    LiftDrop0304Key) in the shared code: effects/families/, fxlib/, ego/,
#    frame/, host/, tools/, tests/common/ and the build files. A plug-in's
#    file name itself (spell_0307) may be named there, as the host and the
#    comments name the plug-in they speak of; a number that is no plug-in's
#    (a frame, a bone, a motion) is written with what it counts
#    (LiftDropCameraEyeFrame165, Bone290Point) and has at most three digits.
# Code that several plug-ins share is named for what it does; a plug-in's
# own numbered names and rows stay in its folder. The test programs may name
# the plug-in they play, so only tests/common/ (the scaffolding every test
# shares) is read under tests/.
set -u
root=${1:?usage: numbered_names.sh ROOT}
cd "$root" || exit 2
[ -d effects ] || { echo "numbered_names.sh: $root holds no effects/ folder"; exit 2; }
shared=(effects fxlib ego frame host tools fxplay tests/common cmake CMakeLists.txt)
names() {
  grep -srnoE --include='*.h' --include='*.cpp' --include='*.def' --include='*.inc' --include='*.txt' \
    --include='*.cmake' "$1" "${shared[@]}"
}
status=0
while IFS=: read -r file line name; do
  number=${name#k}
  number=${number:5:4}
  case "$file" in
    effects/spell_"$number"/*) continue ;;
  esac
  echo "$file:$line: $name is named after spell_$number but stands outside effects/spell_$number/:" \
       "name it for what it does and keep it where its users look (the family, fxlib/ or ego/)"
  status=1
done < <(names '\b(k?Spell|SPELL)[0-9]{4}[A-Za-z0-9_]*')
while IFS=: read -r file line name; do
  case "$file" in
    effects/spell_*) continue ;;
  esac
  [[ $name =~ ^(k?Spell|SPELL)[0-9]{4} ]] && continue  # reported above
  [[ $name =~ ^spell_[0-9]{4}$ ]] && continue          # the plug-in's file name
  [[ $name =~ (^|[^0-9])([0-9]{4})([^0-9]|$) ]] || continue
  number=${BASH_REMATCH[2]}
  echo "$file:$line: $name carries the plug-in number $number in shared code:" \
       "a row or name of spell_$number alone goes in effects/spell_$number/ (named Spell${number}...);" \
       "a name the family shares says what it is for, and a frame or other count says what it counts"
  status=1
done < <(names '\b[A-Za-z_][A-Za-z0-9_]*[0-9]{4}[A-Za-z0-9_]*')
exit $status
