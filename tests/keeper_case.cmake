# Runs one case of keeper_cases.cmake, as the roster's keeper would meet it:
# copies the fixtures of tests/keeper/ (in the form of the files the keeper
# edits, so that the keeper's own edits never change a case), makes the
# case's one edit in the file named, runs the build's check of the rows (with
# the table), of the table (with the rows) or of the changelog under the
# files' own names, and compares the check's first line with the case's. An
# expected line of "" means that the check must pass and write nothing, and
# then the file, compiled, must give the rows that the check read; for the
# changelog, a line "version ..." is what the check must read.
# Run with -DCASE=<name> -DSOURCE_DIR=<project root> -DWORK_DIR=<scratch>
# -DCHECKER=<keepercheck> -DCXX=<C++ compiler>.

# keeper_case(<name> <file> <from> <to> <expected> [ALL | REST | MISSING])
# replaces the first <from> in the fixture of <file> with <to>; with ALL
# every <from>, with REST <from> and all after it; with MISSING it removes
# the file. In <expected>, @LINE@ stands for the number of the line edited.
function(keeper_case name file from to expected)
  if(NOT name STREQUAL CASE)
    return()
  endif()
  set(found TRUE PARENT_SCOPE)
  set(copies "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${copies}")
  foreach(fixture IN ITEMS rosterrows.inc rostertable.inc changelog)
    file(READ "${SOURCE_DIR}/tests/keeper/${fixture}" content)
    file(WRITE "${copies}/${fixture}" "${content}")
  endforeach()
  get_filename_component(fixture "${file}" NAME)
  set(copy "${copies}/${fixture}")
  file(READ "${copy}" shipped)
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
  string(REPLACE "@LINE@" "${line}" expected "${expected}")
  if(ARGV5 STREQUAL "ALL")
    string(REPLACE "${from}" "${to}" edited "${shipped}")
  elseif(ARGV5 STREQUAL "REST")
    set(edited "${before}${to}")
  else()
    set(edited "${before}${to}${rest}")
  endif()
  file(WRITE "${copy}" "${edited}")
  if(ARGV5 STREQUAL "MISSING")
    file(REMOVE "${copy}")
  endif()

  if(file STREQUAL "doc/changelog")
    set(check --changelog "${copy}" doc/changelog)
  else()
    set(check --rows "${copies}/rosterrows.inc" quiz/rosterrows.inc
      --table "${copies}/rostertable.inc" tests/rostertable.inc)
  endif()
  execute_process(COMMAND "${CHECKER}" ${check} --out "${copies}/read"
    RESULT_VARIABLE status ERROR_VARIABLE output OUTPUT_VARIABLE output)
  string(FIND "${output}" "\n" end)
  string(SUBSTRING "${output}" 0 ${end} first)
  if(expected MATCHES "^version " OR expected STREQUAL "")
    if(NOT status EQUAL 0 OR NOT first STREQUAL "")
      message(FATAL_ERROR "the check refused the edit:\n${output}\nexpected: ${expected}")
    endif()
  elseif(status EQUAL 0)
    message(FATAL_ERROR "the check passed the edit; it must refuse it with\n  ${expected}")
  elseif(NOT first STREQUAL expected)
    message(FATAL_ERROR "the check's first line is\n  ${first}\nexpected\n  ${expected}\n"
      "all it wrote:\n${output}")
  endif()

  if(expected MATCHES "^version ")
    foreach(value IN ITEMS version project-version installer-version maintainer date)
      file(READ "${copies}/read/${value}" ${value})
    endforeach()
    string(CONCAT read "version ${version}, upstream ${project-version}, "
      "installer ${installer-version}, maintainer ${maintainer}, date ${date}")
    if(NOT read STREQUAL expected)
      message(FATAL_ERROR "the check read\n  ${read}\nexpected\n  ${expected}")
    endif()
  elseif(expected STREQUAL "")
    # The compiler's reading of each file must be the check's.
    foreach(rows IN ITEMS rosterrows.inc:rows.txt rostertable.inc:table.txt)
      string(REPLACE ":" ";" rows "${rows}")
      list(GET rows 0 rowsFile)
      list(GET rows 1 reading)
      file(MAKE_DIRECTORY "${copies}/${rowsFile}.d")
      file(COPY_FILE "${copies}/${rowsFile}" "${copies}/${rowsFile}.d/rows.inc")
      set(printer "${copies}/${rowsFile}.d/print")
      execute_process(COMMAND "${CXX}" -std=c++20 -Wall -Wextra -Wpedantic -Werror
          -I "${copies}/${rowsFile}.d" "${SOURCE_DIR}/tests/rowsprinter.cpp" -o "${printer}"
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "the accepted ${rowsFile} does not compile cleanly:\n${output}")
      endif()
      execute_process(COMMAND "${printer}" RESULT_VARIABLE status OUTPUT_VARIABLE compiled)
      file(READ "${copies}/read/${reading}" checked)
      if(NOT status EQUAL 0 OR NOT compiled STREQUAL checked)
        message(FATAL_ERROR "the compiler read ${rowsFile} as\n${compiled}\nthe check as\n${checked}")
      endif()
    endforeach()
  endif()
endfunction()

set(found FALSE)
include(${CMAKE_CURRENT_LIST_DIR}/keeper_cases.cmake)
if(NOT found)
  message(FATAL_ERROR "no case named ${CASE}")
endif()
