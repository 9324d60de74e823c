#!/usr/bin/env bash
# The test of one deliverable: its DLL passes the export/import check, its
# shared object and its DLL each play to their end with every end check
# passed, and the two traces agree call for call.
# Usage: play_plugin.sh CHECK_DLL "FXPLAY..." SO DLL [fxplay options...]
check=$1; shift
"$check" "$3" || exit 1
exec "$(dirname "$0")/same_trace.sh" "$@"
