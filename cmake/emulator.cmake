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

# Test bounds. A bound only stops a hang; it says nothing of speed (a
# benchmark's count of instructions does). A test's figure, the SECONDS of
# fx_test_bound, is what the test takes on a machine of this project's kind
# with two cores where 32-bit programs run through the emulator, rounded up;
# its bound is ten times that and never less than 60 seconds, on every
# machine (where 32-bit programs run natively the test only takes less), and
# twice that in the sanitizer build, which runs its programs up to twice as
# long as the emulator alone (AddressSanitizer natively, the
# undefined-behaviour checks under the emulator).
set(FX_BOUND_SCALE 1)
if(FX_SANITIZE)
  set(FX_BOUND_SCALE 2)
endif()
# fx_bound_of(VAR SECONDS): the bound, in seconds, of a test whose figure is
# SECONDS.
function(fx_bound_of var seconds)
  if(NOT seconds MATCHES "^[0-9]+$")
    message(FATAL_ERROR "a test's figure is a whole number of seconds, not '${seconds}'")
  endif()
  math(EXPR bound "10 * ${seconds}")
  if(bound LESS 60)
    set(bound 60)
  endif()
  math(EXPR bound "${bound} * ${FX_BOUND_SCALE}")
  set(${var} ${bound} PARENT_SCOPE)
endfunction()
function(fx_test_bound test seconds)
  fx_bound_of(bound ${seconds})
  set_tests_properties(${test} PROPERTIES TIMEOUT ${bound})
endfunction()
