#!/usr/bin/env bash
# The test of one deliverable: its DLL passes the export/import check, its
# shared object and its DLL each play to their end with every end check
# passed, and the two traces agree call for call.
# Usage: play_plugin.sh CHECK_DLL SO DLL FXPLAY... (the program, with its
# emulator before it where there is one, and its options)
check=$1 so=$2 dll=$3; shift 3
"$check" "$dll" || exit 1
exec "$(dirname "$0")/same_trace.sh" "$so" "$dll" "$@"
