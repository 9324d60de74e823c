#!/usr/bin/env bash
# numbered_names.sh ROOT: fails when a name of the form SpellNNNN... (or
# kSpellNNNN...) stands outside effects/spell_NNNN/. Code that several
# plug-ins share is named for what it does; a plug-in's own numbered names
# stay in its folder. The test programs may name the plug-in they play, so
# only tests/common/ (the scaffolding every test shares) is read under tests/.
set -u
root=${1:?usage: numbered_names.sh ROOT}
cd "$root" || exit 2
[ -d effects ] || { echo "numbered_names.sh: $root holds no effects/ folder"; exit 2; }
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
done < <(grep -srnoE --include='*.h' --include='*.cpp' --include='*.def' --include='*.inc' --include='*.txt' \
           --include='*.cmake' '\b(k?Spell|SPELL)[0-9]{4}[A-Za-z0-9_]*' \
           effects fxlib ego frame host tools fxplay tests/common cmake CMakeLists.txt)
exit $status
