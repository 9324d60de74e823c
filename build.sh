#!/usr/bin/env bash
# Builds every plug-in (DLLs and their Linux twins) and plays each in the test host.
set -euo pipefail
cd "$(dirname "$0")"
. tools/deps.sh
fx_install_deps
fx_build_all
exec tools/play-all.sh
