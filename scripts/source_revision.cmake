# Writes OUTPUT, a header that defines RUVAK_REVISION as what `git describe` says of SOURCE_DIR
# now ("unknown" outside a git checkout or without git). The build runs it every time, so a
# program built after a pull or a commit names its own revision even when nothing made CMake
# configure again; the header is rewritten only when the revision changed, so an unchanged
# one recompiles nothing.
set(revision "unknown")
if(GIT_EXECUTABLE)
  execute_process(COMMAND "${GIT_EXECUTABLE}" describe --always --dirty --abbrev=12
    WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE described
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE result)
  if(result EQUAL 0 AND described)
    set(revision "${described}")
  endif()
endif()
set(text "#define RUVAK_REVISION \"${revision}\"\n")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
