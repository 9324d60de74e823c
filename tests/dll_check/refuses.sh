#!/usr/bin/env bash
# The DLL check refuses each bad DLL, for the reason it was built to show.
check=$1 dir=$2 status=0
expect() {
  out=$("$check" "$dir/$1.dll")
  if [ $? -eq 0 ] || ! grep -q "$2" <<<"$out"; then
    echo "FAIL: $1: expected '$2', got '$out'"; status=1
  else
    echo "ok: $1: $(grep -m1 "$2" <<<"$out")"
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
exit $status
