# Runs 32-bit programs through qemu-i386 user mode where the kernel cannot run
# them itself (tested here by building and running a tiny program), or
# wherever FX_FORCE_EMULATOR names an emulator (./test.sh passes the
# environment's FX_EMULATOR on), so that the emulated path is tested on any
# machine. ${CMAKE_BINARY_DIR}/emulator holds the command (empty when native)
# for the scripts that run the build's programs.
set(FX_FORCE_EMULATOR "" CACHE STRING "Run every 32-bit program through this emulator (e.g. qemu-i386)")
set(probe_dir "${CMAKE_BINARY_DIR}/probe32")
file(MAKE_DIRECTORY "${probe_dir}")
file(WRITE "${probe_dir}/probe.c" "int main(void) { return 0; }\n")
execute_process(COMMAND ${CMAKE_C_COMPILER} -m32 "${probe_dir}/probe.c" -o "${probe_dir}/probe"
                RESULT_VARIABLE probe_build OUTPUT_QUIET ERROR_QUIET)
if(NOT probe_build EQUAL 0)
  message(FATAL_ERROR "cannot build 32-bit programs: install g++-multilib")
endif()
execute_process(COMMAND "${probe_dir}/probe" RESULT_VARIABLE probe_run OUTPUT_QUIET ERROR_QUIET)
if(NOT FX_FORCE_EMULATOR STREQUAL "")
  find_program(FX_FORCED_QEMU "${FX_FORCE_EMULATOR}" NO_CACHE)
  if(NOT FX_FORCED_QEMU)
    message(FATAL_ERROR "FX_FORCE_EMULATOR names ${FX_FORCE_EMULATOR}, which is not installed")
  endif()
  set(FX_EMULATOR "${FX_FORCED_QEMU}")
  message(STATUS "32-bit programs run through ${FX_EMULATOR} (forced)")
elseif(probe_run EQUAL 0)
  set(FX_EMULATOR "")
  message(STATUS "32-bit programs run natively")
else()
  find_program(FX_QEMU qemu-i386 REQUIRED)
  set(FX_EMULATOR "${FX_QEMU}")
  message(STATUS "32-bit programs run through ${FX_QEMU}")
endif()
if(FX_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${FX_EMULATOR}")
endif()
file(WRITE "${CMAKE_BINARY_DIR}/emulator" "${FX_EMULATOR}\n")

# Test bounds. A test's bound is written as the seconds it may take on a
# machine of this project's kind that runs 32-bit programs natively, with a
# margin of three or more over what it takes there. Where they run through
# the emulator every bound grows by the emulator's slowdown, and under the
# sanitizers by theirs. Measured per test over the whole suite (tests of
# 0.3 s or more natively, every core busy): the emulator on two cores a
# median of 3.8 times and at most 12; AddressSanitizer with
# UndefinedBehaviorSanitizer a median of 2.8 and at most 7.2; the
# undefined-behaviour checks alone under the emulator a median of 1.2 and at
# most 2 over the emulated build.
set(FX_TIME_SCALE 1)
if(FX_EMULATOR)
  set(FX_TIME_SCALE 12)
endif()
if(FX_SANITIZE AND FX_EMULATOR)
  math(EXPR FX_TIME_SCALE "${FX_TIME_SCALE} * 2")
elseif(FX_SANITIZE)
  math(EXPR FX_TIME_SCALE "${FX_TIME_SCALE} * 8")
endif()
function(fx_test_bound test seconds)
  math(EXPR bound "${seconds} * ${FX_TIME_SCALE}")
  set_tests_properties(${test} PROPERTIES TIMEOUT ${bound})
endfunction()
