#!/usr/bin/env bash
# Plays a plug-in as shared object and as DLL with the same seed and world, in
# one fxplay run that compares the two call by call, and passes when both end
# with every end check passed and their traces agree (fxplay prints the lines
# around the first call where they part): same_trace.sh SO DLL FXPLAY...
# (FXPLAY... the program, with its emulator before it where there is one,
# and its options).
so=$1 dll=$2; shift 2
exec "$@" --same-trace "$dll" "$so"
