#!/usr/bin/env bash
# fxplay --list names each built plug-in once with its family folder, a
# folder that exists under effects/families/, or - for a plug-in in no
# family: list_families.sh SOURCE_DIR FXPLAY...
src=$1; shift
out=$("$@" --list 2>&1) || { echo "$out"; echo "FAIL: fxplay --list failed"; exit 1; }
status=0
count=0
while IFS=$'\t' read -r name folder rest; do
  count=$((count + 1))
  [[ $name =~ ^spell_[0-9]{4}$ && -z $rest ]] || { echo "FAIL: not a name and a folder: $name $folder $rest"; status=1; continue; }
  [ "$folder" = - ] || [ -d "$src/effects/families/$folder" ] ||
    { echo "FAIL: $name: $folder is no folder of effects/families/"; status=1; }
done <<<"$out"
[ "$count" -gt 0 ] || { echo "FAIL: no plug-in listed"; status=1; }
dupes=$(cut -f1 <<<"$out" | sort | uniq -d)
[ -z "$dupes" ] || { echo "FAIL: listed twice: $dupes"; status=1; }
# A member of a family, a plug-in whose own code is a library of its folder,
# and one built on each runtime alone.
for want in $'spell_0307\tscripted_stage' $'spell_0412\tmulti_hit' $'spell_0150\t-' $'spell_0159\t-' $'spell_0353\t-'; do
  grep -qxF -- "$want" <<<"$out" || { echo "FAIL: lacks the line '${want/$'\t'/ TAB }'"; status=1; }
done
exit $status
