#!/usr/bin/env bash
# The DLL check refuses each bad DLL, for the reason it was built to show.
check=$1 dir=$2 status=0
expect() {
  out=$("$check" "$dir/$1.dll")
  if [ $? -eq 0 ] || ! grep -q "$2" <<<"$out"; then
    echo "FAIL: $1: expected '$2', got '$out'"; status=1
  else
    echo "ok: $1: $out"
  fi
}
expect dllcheck_extra_export "exports are"
expect dllcheck_bad_import "imports fopen"
expect dllcheck_static_ctor "static-constructor content"
exit $status
