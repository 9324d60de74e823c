# Installs what the build needs on a Debian machine, only what is missing.
# Sourced by build.sh and test.sh; runs as root or through sudo, with no
# standard input.
fx_install_deps() {
  local want=(cmake ninja-build g++ g++-multilib g++-mingw-w64-i686 binutils-mingw-w64-i686 qemu-user googletest nlohmann-json3-dev)
  local missing=()
  for p in "${want[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo -n"
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! $sudo apt-get install -y -q "${missing[@]}" </dev/null; then
    $sudo apt-get update -q </dev/null
    $sudo apt-get install -y -q "${missing[@]}" </dev/null
  fi
}

# Configures both presets. FX_EMULATOR (say qemu-i386) runs every 32-bit
# program of the build and its tests through that emulator even where the
# kernel runs them itself.
fx_configure() {
  cmake --preset win32 >/dev/null
  cmake --preset linux32 -DFX_FORCE_EMULATOR="${FX_EMULATOR:-}" >/dev/null
}

# Configures and builds both presets whole: the plug-ins, the test host and
# every test program and test plug-in.
fx_build_all() {
  fx_configure
  cmake --build --preset win32
  cmake --build --preset linux32
}

# Configures both presets and builds what ./build.sh plays: the DLLs, the
# plug-ins' shared objects and fxplay.
fx_build_played() {
  fx_configure
  cmake --build --preset win32-play
  cmake --build --preset linux32-play
}

# Configures and builds the sanitizer build (the linux32 build with
# AddressSanitizer and UndefinedBehaviorSanitizer).
fx_build_asan() {
  cmake --preset linux32-asan -DFX_FORCE_EMULATOR="${FX_EMULATOR:-}" >/dev/null
  cmake --build --preset linux32-asan
}
