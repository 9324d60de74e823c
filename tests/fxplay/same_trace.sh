#!/usr/bin/env bash
# Plays a plug-in as shared object and as DLL with the same seed and world, in
# one fxplay run that compares the two call by call, and passes when both end
# with every end check passed and their traces agree (fxplay prints the lines
# around the first call where they part): same_trace.sh FXPLAY SO DLL [options...]
fxplay=$1 so=$2 dll=$3; shift 3
exec $fxplay "$@" --same-trace "$dll" "$so"
