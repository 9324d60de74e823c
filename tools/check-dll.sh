#!/usr/bin/env bash
# Checks plug-in DLLs: exactly the two exports, imports only from msvcrt.dll
# and only the routines plug-ins may use, and no static-constructor content;
# with DLL_READER set (the image reader, tests/dll_check/dll_reader.cpp, run
# through the emulator FX_EMULATOR names where it is set), also what every
# plug-in image carries: its forwarders, both service arrays, binding tables
# by the rules, its packages, its overlay word 7 by its group, and little
# zero-filled data.
# Usage: check-dll.sh DLL...   (exit 1 when any DLL fails, naming why)
set -uo pipefail
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
nm=${NM:-${objdump%objdump}nm}
allowed=" atan2 cos sin sqrt rand memset memcpy memmove "
status=0
for dll in "$@"; do
  fail() { echo "$dll: $*"; status=1; }
  p=$("$objdump" -p "$dll" 2>&1) || { fail "not readable as a PE file"; continue; }
  exports=$(awk '/\[Ordinal\/Name Pointer\] Table/{t=1; next} t && /^[[:space:]]*\[/{print $NF} t && /^[[:space:]]*$/{t=0}' <<<"$p" | sort | tr '\n' ' ')
  [ "$exports" = "GetEffectOverlayTable InitMagicPRX " ] || fail "exports are '$exports'"
  dlls=$(awk '/DLL Name:/{print tolower($3)}' <<<"$p" | sort -u | tr '\n' ' ')
  [ -z "$dlls" ] || [ "$dlls" = "msvcrt.dll " ] || fail "imports from '$dlls'"
  for name in $(awk '/DLL Name:/{t=1; next} t && /^[[:space:]]+[0-9a-f]+[[:space:]]+[0-9]+[[:space:]]+[^[:space:]]+/{print $3} t && /^[[:space:]]*$/{t=0}' <<<"$p"); do
    case "$allowed" in *" $name "*) ;; *) fail "imports $name" ;; esac
  done
  # The linker lays the constructor list out as -1, the constructors, 0; an
  # empty list is 8 bytes long.
  syms=$("$nm" "$dll" 2>/dev/null)
  ctor=$(awk '$3 == "___CTOR_LIST__" {print $1}' <<<"$syms")
  dtor=$(awk '$3 == "___DTOR_LIST__" {print $1}' <<<"$syms")
  if [ -z "$ctor" ] || [ -z "$dtor" ]; then
    fail "has no constructor list symbols to check"
  elif [ $((16#$dtor - 16#$ctor)) -ne 8 ]; then
    fail "has static-constructor content"
  fi
  if [ -n "${DLL_READER:-}" ]; then
    # The reader names its own faults, one line each, DLL first.
    ${FX_EMULATOR:+"$FX_EMULATOR"} "$DLL_READER" "$dll" || status=1
  fi
done
exit $status
