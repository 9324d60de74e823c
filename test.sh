#!/usr/bin/env bash
# Builds both presets and runs every test: unit tests, the playthrough of
# every plug-in and the checks of the DLLs.
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
fx_install_deps
fx_build_all
exec ctest --preset linux32 -j "$(nproc)"
