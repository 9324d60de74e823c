#!/usr/bin/env bash
# The DLL check refuses each bad DLL, for the reason it was built to show.
# Copies named after plug-ins are read against those plug-ins' rules: the
# overlay word 7 of their groups and spell_0483's package.
# Usage: refuses.sh CHECK_DLL BAD_DIR GOOD_DLL
check=$1 dir=$2 good=$3 status=0
copies=$(mktemp -d)
trap 'rm -rf "$copies"' EXIT
expect_file() {
  out=$("$check" "$1")
  if [ $? -eq 0 ] || ! grep -q "$2" <<<"$out"; then
    echo "FAIL: $1: expected '$2', got '$out'"; status=1
  else
    echo "ok: $1: $(grep -m1 "$2" <<<"$out")"
  fi
}
expect() { expect_file "$dir/$1.dll" "$2"; }
# expect_as PLUGIN DLL REASON: DLL read as the plug-in PLUGIN.
expect_as() {
  cp "$2" "$copies/$1.dll"
  expect_file "$copies/$1.dll" "$3"
}
# accept_as PLUGIN DLL WHAT: no fault about WHAT when DLL is read as PLUGIN.
accept_as() {
  cp "$2" "$copies/$1.dll"
  out=$("$check" "$copies/$1.dll")
  if grep -q "$3" <<<"$out"; then
    echo "FAIL: $1: expected nothing about '$3', got '$(grep "$3" <<<"$out")'"; status=1
  else
    echo "ok: $1: nothing about '$3'"
  fi
}
expect dllcheck_extra_export "exports are"
expect dllcheck_bad_import "imports fopen"
expect dllcheck_static_ctor "static-constructor content"
expect dllcheck_zero_fill "bytes of zero-filled file data"
for reason in "ServiceArrayA 0 times" "ServiceArrayB 0 times" "lacks pppColAccele, which every table holds" \
              "lacks pppMatrixXYZ, which every table holds" "pppColor slot 2 reaches host offset 0xc0, not pppColorCalc"; do
  expect dllcheck_bad_table "$reason"
done
# The bad table's overlay word 7 is 0, the good DLL's the address of its
# info block, whose head keeps the format's relations; neither carries a
# package of 179,792 bytes.
accept_as spell_0184 "$good" "overlay word 7\|info block\|overlay table"
expect_as spell_0184 "$dir/dllcheck_bad_table.dll" "overlay word 7 is 0; group G8 holds the address of the info block there"
expect_as spell_0292 "$good" "overlay word 7 is 0x[0-9a-f]*; group G9 holds 0 there"
expect_as spell_0483 "$dir/dllcheck_bad_table.dll" "holds 0 resource packages in its writable file data, not 1"
expect_as spell_0483 "$good" "the file's writable data holds fewer than its 179792 bytes"
exit $status
