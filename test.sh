#!/usr/bin/env bash
# Builds both presets and runs every test: unit tests, the playthrough of
# every plug-in and the checks of the DLLs; then the sanitizer build and its
# run of every test but the sweep (the sweep runs in the first run).
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
fx_install_deps
fx_build_all
ctest --preset linux32 -j "$(nproc)"
fx_build_asan
exec ctest --preset linux32-asan -LE sweep -j "$(nproc)"
