#!/usr/bin/env bash
# Plays every built plug-in in the test host: its shared object (one summary
# line each), then its DLL, which must end the same way; then a total line.
set -uo pipefail
cd "$(dirname "$0")/.."
total=0; ok=0
for dll in out/dll/spell_*.dll; do
  [ -e "$dll" ] || continue
  name=$(basename "$dll" .dll)
  total=$((total + 1))
  if ./fxplay "$name" && ./fxplay --quiet --dll "$name"; then ok=$((ok + 1)); fi
done
echo "total: $total plug-ins played, $ok ended with every check passed (shared object and DLL), $((total - ok)) failed"
[ "$ok" -eq "$total" ]
