# Sourced: fx_find_player ROOT sets the array fx_player to the command that
# runs the test host's player, ROOT's out/build/linux32/tools/fxplay, through
# the emulator the build chose (out/build/linux32/emulator), or through
# qemu-i386 where the build chose none and 32-bit programs do not run here;
# it returns 1 when the player is not built.
fx_find_player() {
  local build="$1/out/build/linux32" emulator
  [ -x "$build/tools/fxplay" ] || return 1
  emulator=$(cat "$build/emulator" 2>/dev/null)
  if [ -z "$emulator" ] && ! "$build/probe32/probe" 2>/dev/null; then
    emulator=qemu-i386
  fi
  fx_player=(${emulator:+"$emulator"} "$build/tools/fxplay")
}
