# Installs the build in BUILD_DIR into PREFIX, then runs the installed quiz
# once through a pipe: a name, then "exit" as the first answer.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()
foreach(file bin/corpsquiz share/man/man6/corpsquiz.6)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

execute_process(COMMAND sh -c "printf 'Cadet\\nexit\\n' | \"$0\"" "${PREFIX}/bin/corpsquiz"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 42)
  message(FATAL_ERROR "the installed quiz ended with ${status}, not 42")
endif()
if(NOT errors STREQUAL "")
  message(FATAL_ERROR "the installed quiz wrote on standard error: ${errors}")
endif()
string(FIND "${output}" "YOU ARE WRONG Cadet\nTHE CORRECT ANSWER IS - " graded)
if(graded EQUAL -1)
  message(FATAL_ERROR "the exit turn was not graded:\n${output}")
endif()
