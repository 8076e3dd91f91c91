# Runs one case of keeper_cases.cmake, as the roster's keeper would meet it:
# copies the file (a fixture of tests/keeper/, in the form of the file the
# keeper edits, so that the keeper's own edits never change a case), makes
# the case's one edit, runs the build's check of that file under the file's
# own name, and compares the check's first line with the case's. An expected
# line of "" means that the check must pass and write nothing; for the
# changelog, a line of "version ..." that it must pass and read so.
# Run with -DCASE=<name> -DSOURCE_DIR=<project root> -DWORK_DIR=<scratch>.

function(keeper_case name file from to expected)
  if(NOT name STREQUAL CASE)
    return()
  endif()
  set(found TRUE PARENT_SCOPE)
  get_filename_component(fixture "${file}" NAME)
  file(READ "${SOURCE_DIR}/tests/keeper/${fixture}" shipped)
  string(FIND "${shipped}" "${from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "tests/keeper/${fixture} no longer holds ${from}; update the case ${name}")
  endif()
  string(SUBSTRING "${shipped}" 0 ${at} before)
  string(LENGTH "${from}" fromLength)
  math(EXPR after "${at} + ${fromLength}")
  string(SUBSTRING "${shipped}" ${after} -1 rest)
  string(REGEX MATCHALL "\n" newlines "${before}")
  list(LENGTH newlines line)
  math(EXPR line "${line} + 1")
  math(EXPR previous "${line} - 1")
  string(REPLACE "@LINE@" "${line}" expected "${expected}")
  string(REPLACE "@PREVIOUS@" "${previous}" expected "${expected}")
  set(copy "${WORK_DIR}/${name}/${file}")
  file(WRITE "${copy}" "${before}${to}${rest}")

  if(file STREQUAL "quiz/rosterrows.inc")
    set(check -DROWS=${copy} -P ${SOURCE_DIR}/cmake/rosterrows.cmake)
  else()
    set(check -DCHANGELOG=${copy} -P ${SOURCE_DIR}/cmake/changelog.cmake)
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSHOWN=${file} ${check}
    RESULT_VARIABLE status ERROR_VARIABLE output OUTPUT_VARIABLE output)
  string(FIND "${output}" "\n" end)
  string(SUBSTRING "${output}" 0 ${end} first)
  if(expected MATCHES "^version " OR expected STREQUAL "")
    if(NOT status EQUAL 0 OR NOT first STREQUAL expected)
      message(FATAL_ERROR "the check refused the edit, or read it wrong:\n${output}\n"
        "expected: ${expected}")
    endif()
  elseif(status EQUAL 0)
    message(FATAL_ERROR "the check passed the edit; it must refuse it with\n  ${expected}")
  elseif(NOT first STREQUAL expected)
    message(FATAL_ERROR "the check's first line is\n  ${first}\nexpected\n  ${expected}\n"
      "all it wrote:\n${output}")
  endif()
endfunction()

set(found FALSE)
include(${CMAKE_CURRENT_LIST_DIR}/keeper_cases.cmake)
if(NOT found)
  message(FATAL_ERROR "no case named ${CASE}")
endif()
