#!/usr/bin/env bash
# Plays every built plug-in in the test host: one line each, then a total.
set -uo pipefail
cd "$(dirname "$0")/.."
total=0; ok=0
for dll in out/dll/spell_*.dll; do
  [ -e "$dll" ] || continue
  name=$(basename "$dll" .dll)
  total=$((total + 1))
  if ./fxplay "$name"; then ok=$((ok + 1)); fi
done
echo "total: $total plug-ins played, $ok ended with every check passed, $((total - ok)) failed"
[ "$ok" -eq "$total" ]
