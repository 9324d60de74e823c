#!/usr/bin/env bash
# Builds every plug-in (DLLs and their Linux twins) and the test host's player,
# and plays each plug-in in the test host (./test.sh builds the tests as well).
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
fx_install_deps
fx_build_played
exec tools/play-all.sh
