# Writes fxplay_version.h (OUT): the commit of the source tree SOURCE_DIR,
# for fxplay --version, rewritten only when it changes so that fxplay alone
# is built again, and no plug-in's bytes depend on it.
find_program(git git)
set(built_from "a source tree whose commit is unknown (no git checkout)")
if(git)
  execute_process(COMMAND "${git}" -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
                  OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND described MATCHES "^(.*)-dirty$")
    set(built_from "commit ${CMAKE_MATCH_1}, with changes not committed")
  elseif(NOT failed AND described)
    set(built_from "commit ${described}")
  endif()
endif()
file(CONFIGURE OUTPUT "${OUT}" CONTENT "#define FX_BUILT_FROM \"${built_from}\"\n")
