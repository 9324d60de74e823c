# Flags and the helper that builds one plug-in in either build.

# Plug-in code: no exceptions, RTTI or static constructors; the same
# floating-point model in both builds (SSE2 scalar, no contraction, no fast
# maths); the C library's maths routines called, never expanded or fused.
# Routines the host calls may find the stack only 4-byte aligned, as the
# 32-bit Windows convention guarantees, so plug-in code assumes no more.
set(FX_PLUGIN_CXX_FLAGS
  -O2 -msse2 -mfpmath=sse -ffp-contract=off -fno-fast-math
  -fno-builtin-sin -fno-builtin-cos -fno-builtin-sqrt -fno-builtin-atan2
  -fno-builtin-sinf -fno-builtin-cosf -fno-builtin-sqrtf -fno-builtin-atan2f
  -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-asynchronous-unwind-tables
  -ffunction-sections -fdata-sections -mincoming-stack-boundary=2
  -Wall -Wextra -Wno-unused-parameter)

# The build time that __DATE__ and __TIME__ give (an info block carries it as
# text): fixed, so that every clone and every rebuild gives the same bytes.
# SOURCE_DATE_EPOCH from the environment at the first configure sets it;
# otherwise it is 0 (01/01 00:00:00).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(fx_epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(fx_epoch 0)
endif()
set(FX_SOURCE_DATE_EPOCH "${fx_epoch}" CACHE STRING "Seconds since 1970 that the compilers take as the build time")
foreach(lang C CXX)
  set(CMAKE_${lang}_COMPILER_LAUNCHER "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${FX_SOURCE_DATE_EPOCH}"
      ${CMAKE_${lang}_COMPILER_LAUNCHER})
endforeach()

# Image bases of the DLLs, fixed by the build. Each deliverable has a slot of
# its own, by its place in the sorted list of effects/spell_NNNN folders:
# 0x10000000 + place x 4.5 MiB, ending below 0x5d000000 (room for 273). A
# slot is the largest image (spell_0708, 0x40d000 bytes, most of it
# uninitialised data) rounded up to 64 KiB, with some room to grow; the test
# dll_check.layout checks that no image outgrows its slot. Test DLLs take
# 2 MiB slots from 0x5d200000 up to 0x60000000 in the order the build makes
# them; 0x5d000000 is the base of a DLL given no slot. A host relocates an
# image wherever it maps it, the test host always (host/loader/pe_loader.cpp),
# so the bases keep images apart only where a loader honours them.
set(FX_DLL_BASE_FIRST 0x10000000)
set(FX_DLL_SLOT 0x480000)
set(FX_DLL_BASE_END 0x5d000000)
set(FX_TEST_DLL_BASE_DEFAULT 0x5d000000)
set(FX_TEST_DLL_BASE_FIRST 0x5d200000)
set(FX_TEST_DLL_SLOT 0x200000)
set(FX_TEST_DLL_BASE_END 0x60000000)
file(GLOB fx_deliverable_dirs LIST_DIRECTORIES true RELATIVE "${CMAKE_SOURCE_DIR}/effects"
     "${CMAKE_SOURCE_DIR}/effects/spell_*")
list(SORT fx_deliverable_dirs)
set(FX_DELIVERABLE_NAMES "")
foreach(dir IN LISTS fx_deliverable_dirs)
  if(EXISTS "${CMAKE_SOURCE_DIR}/effects/${dir}/CMakeLists.txt")
    list(APPEND FX_DELIVERABLE_NAMES "${dir}")
  endif()
endforeach()

# Every plug-in carries the two service arrays (and so their forwarders), used
# or not: the link is told to keep them (-u) although most plug-ins never
# refer to them.
if(WIN32)
  # Every DLL of this build links the same from every clone: no time stamp
  # in its headers, and a fixed image base (the linker would pick one from a
  # hash of the output path, and every relocated word follows the base). A
  # DLL that fx_dll_base gives no base of its own takes the default; the base
  # fx_dll_base gives comes later on the link line and wins.
  add_link_options(-Wl,--no-insert-timestamp -Wl,--disable-auto-image-base
                   -Wl,--image-base=${FX_TEST_DLL_BASE_DEFAULT})
  list(APPEND FX_PLUGIN_CXX_FLAGS -fno-ident)
  set(FX_PLUGIN_LINK_FLAGS
    -shared -nostdlib -Wl,--gc-sections -Wl,-e,_PluginDllEntry@12
    -static-libgcc
    "-Wl,-T,${CMAKE_CURRENT_LIST_DIR}/discard-unwind.ld"
    # The symbol table keeps only the constructor-list bounds, which the DLL
    # check reads; everything else about the image is found from its headers.
    "-Wl,--retain-symbols-file,${CMAKE_CURRENT_LIST_DIR}/dll-symbols.txt"
    -Wl,-u,_ServiceArrayA -Wl,-u,_ServiceArrayB)
  # Zero-initialised objects get data sections with file contents of their
  # own from the compiler in this object format; every object is rewritten
  # after compiling so that they become uninitialised data (.bss), as in the
  # ELF build, and the DLL's file holds no work area.
  find_program(FX_PERL perl REQUIRED)
  # (The rule is a shell command: the paths are quoted, as the tree may lie
  # in a folder whose path holds spaces.)
  set(CMAKE_CXX_COMPILE_OBJECT ${CMAKE_CXX_COMPILE_OBJECT}
      "\"${FX_PERL}\" \"${CMAKE_CURRENT_LIST_DIR}/zero-data-to-bss.pl\" <OBJECT>")
  set(FX_PLUGIN_LINK_LIBS msvcrt gcc)
else()
  list(APPEND FX_PLUGIN_CXX_FLAGS -fPIC -fvisibility=hidden -fvisibility-inlines-hidden)
  set(FX_PLUGIN_LINK_FLAGS -shared -Wl,--gc-sections -Wl,--as-needed -Wl,-z,defs -static-libgcc
      -Wl,-u,ServiceArrayA -Wl,-u,ServiceArrayB)
  set(FX_PLUGIN_LINK_LIBS m c)
endif()

# fx_dll_base(TARGET [DELIVERABLE]): links the DLL TARGET at its fixed base,
# a deliverable's slot or the next test DLL slot.
function(fx_dll_base target)
  if(NOT WIN32)
    return()
  endif()
  if(ARGV1 STREQUAL "DELIVERABLE")
    list(FIND FX_DELIVERABLE_NAMES "${target}" place)
    if(place LESS 0)
      message(FATAL_ERROR "${target}: a deliverable is a folder effects/${target}")
    endif()
    set(first ${FX_DLL_BASE_FIRST})
    set(slot ${FX_DLL_SLOT})
    set(end ${FX_DLL_BASE_END})
  else()
    get_property(place GLOBAL PROPERTY FX_TEST_DLL_COUNT)
    if(NOT place)
      set(place 0)
    endif()
    math(EXPR next "${place} + 1")
    set_property(GLOBAL PROPERTY FX_TEST_DLL_COUNT ${next})
    set(first ${FX_TEST_DLL_BASE_FIRST})
    set(slot ${FX_TEST_DLL_SLOT})
    set(end ${FX_TEST_DLL_BASE_END})
  endif()
  math(EXPR top "${first} + (${place} + 1) * ${slot}")
  math(EXPR end "${end}")
  if(top GREATER end)
    message(FATAL_ERROR "${target}: no image base slot is left for it below ${end}")
  endif()
  math(EXPR base "${first} + ${place} * ${slot}" OUTPUT_FORMAT HEXADECIMAL)
  target_link_options(${target} PRIVATE "-Wl,--image-base=${base}")
endfunction()

# Static libraries of plug-in code (runtimes) are built with the plug-in flags.
function(fx_plugin_code target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${FX_PLUGIN_CXX_FLAGS}>)
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
  if(NOT WIN32)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
endfunction()

# add_plugin(NAME SOURCES files... [LIBS runtime libraries...] [TEST] [PLAY_EXTRA N])
#   Builds NAME as out/dll/NAME.dll (win32) or NAME.so (linux32) from its
#   sources, the frame and the runtime libraries it names. TEST marks a test
#   plug-in: its DLL goes to out/test-dll and it is no deliverable.
#   PLAY_EXTRA: the frames its playthrough plays after the end report
#   (default 2; 0 for an effect that reports its end only once).
#   The plug-in's world, world.json in its folder where it has one (the
#   host's default answers for it), or else in the folder of the first family
#   it links that has one, goes beside the file as NAME.world.json, where
#   every play of the file reads it.
function(add_plugin name)
  cmake_parse_arguments(P "TEST" "PLAY_EXTRA" "SOURCES;LIBS" ${ARGN})
  if(NOT DEFINED P_PLAY_EXTRA)
    set(P_PLAY_EXTRA 2)
  endif()
  add_library(${name} SHARED ${P_SOURCES} $<TARGET_OBJECTS:fx_frame>)
  fx_plugin_code(${name})
  set_target_properties(${name} PROPERTIES PREFIX "" LINKER_LANGUAGE C)
  target_link_options(${name} PRIVATE ${FX_PLUGIN_LINK_FLAGS})
  target_link_libraries(${name} PRIVATE ${P_LIBS} ${FX_PLUGIN_LINK_LIBS})
  if(WIN32)
    if(P_TEST)
      fx_dll_base(${name})
      set(dir "${FX_OUT_DIR}/test-dll")
    else()
      fx_dll_base(${name} DELIVERABLE)
      set(dir "${FX_OUT_DIR}/dll")
    endif()
    set_target_properties(${name} PROPERTIES SUFFIX ".dll" RUNTIME_OUTPUT_DIRECTORY "${dir}"
                          LIBRARY_OUTPUT_DIRECTORY "${dir}")
  else()
    set(dir "${CMAKE_BINARY_DIR}/plugins")
    set_target_properties(${name} PROPERTIES SUFFIX ".so" LIBRARY_OUTPUT_DIRECTORY "${dir}")
    if(P_TEST)
      # Its DLL is out/test-dll/NAME.dll (the layout test reads them all).
      set_property(GLOBAL APPEND PROPERTY FX_TEST_PLUGINS ${name})
    else()
      set_property(GLOBAL APPEND PROPERTY FX_DELIVERABLES ${name})
      # Its family: the folder under effects/families/ of the first family
      # library it names, or - for a plug-in in no family (fxplay --list);
      # the sweep takes that family's world. It is a member of every family
      # whose library it links (FX_FAMILY_MEMBERS_<family>, which the tests
      # of a family read).
      set(family "")
      foreach(lib IN LISTS P_LIBS)
        if(lib MATCHES "^fx_family_(.*)$")
          set_property(GLOBAL APPEND PROPERTY FX_FAMILY_MEMBERS_${CMAKE_MATCH_1} ${name})
          if(family STREQUAL "")
            set(family "${CMAKE_MATCH_1}")
          endif()
        endif()
      endforeach()
      if(family STREQUAL "")
        set(family "-")
      endif()
      set_property(GLOBAL APPEND_STRING PROPERTY FX_FAMILIES "${name}\t${family}\n")
      fx_add_sweep(${name} ${family})
      fx_add_playthrough(${name} ${P_PLAY_EXTRA})
    endif()
  endif()
  # Its own world, else that of the first family it links that has one; the
  # one file, not merged with another, so a step-chain member with a
  # world.json of its own does not get the family's (host_resets_parts).
  # Globbed with CONFIGURE_DEPENDS, so that a world file added or removed
  # later is seen at the next build, not only when CMake is rerun.
  file(GLOB world CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/world.json")
  foreach(lib IN LISTS P_LIBS)
    if(NOT world AND lib MATCHES "^fx_family_(.*)$")
      file(GLOB world CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/effects/families/${CMAKE_MATCH_1}/world.json")
    endif()
  endforeach()
  if(world)
    configure_file("${world}" "${dir}/${name}.world.json" COPYONLY)
  else()
    file(REMOVE "${dir}/${name}.world.json")
  endif()
endfunction()

# The sweep (label sweep), one test per deliverable: its shared object and
# its DLL at 0, 1, 8 and 32 targets with frame steps 1 and 3, at one target
# with frame step 100, and in the sweep's common world and its family's world
# (tests/sweep/worlds), every play ending with every end check passed; all
# of them in one process (tests/sweep/sweep.cpp).
function(fx_add_sweep name family)
  if(NOT TARGET fx_sweep)
    return()
  endif()
  # The family's world is globbed, so that one added later is seen at the
  # next build.
  file(GLOB family_world CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/sweep/worlds/${family}.json")
  set(worlds "${CMAKE_SOURCE_DIR}/tests/sweep/worlds/common.json" ${family_world})
  add_test(NAME sweep.${name}
           COMMAND ${FX_EMULATOR} $<TARGET_FILE:fx_sweep>
                   "${CMAKE_BINARY_DIR}/plugins/${name}.so" "${FX_OUT_DIR}/dll/${name}.dll" ${worlds})
  # The longest sweep (spell_0669's) takes some 48 seconds.
  fx_test_bound(sweep.${name} 48)
  set_tests_properties(sweep.${name} PROPERTIES LABELS sweep)
endfunction()

# One test per deliverable: its DLL passes the export/import check, the
# shared object and the DLL each play to their end with every end check
# passed, and their traces agree call for call (same seed, same world).
function(fx_add_playthrough name extra)
  if(NOT TARGET fxplay)
    return()
  endif()
  add_test(NAME play.${name}
           COMMAND "${CMAKE_SOURCE_DIR}/tests/fxplay/play_plugin.sh" "${CMAKE_SOURCE_DIR}/tools/check-dll.sh"
                   "${CMAKE_BINARY_DIR}/plugins/${name}.so" "${FX_OUT_DIR}/dll/${name}.dll"
                   ${FX_EMULATOR} $<TARGET_FILE:fxplay> --quiet --extra ${extra})
  # The longest (spell_0669's) takes some 28 seconds.
  fx_test_bound(play.${name} 28)
  set_tests_properties(play.${name} PROPERTIES LABELS playthrough ENVIRONMENT "${FX_DLL_CHECK_ENVIRONMENT}")
endfunction()
