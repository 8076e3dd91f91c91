# The build's check of the keeper's files, configured with every name that
# cmake/keepercheck.cmake uses defined by the caller (cmake -D<name>=...) and
# with a cross build's compiler and flags in the environment:
# it must read the same from unedited files, and still refuse a slip with
# the same first line. Run with -DSOURCE_DIR=<project root>
# -DWORK_DIR=<scratch>.

set(project "${WORK_DIR}/project")
set(build "${WORK_DIR}/build")
file(REMOVE_RECURSE "${project}" "${build}")
file(COPY "${SOURCE_DIR}/tools/keepercheck" DESTINATION "${project}/tools")
file(COPY "${SOURCE_DIR}/cmake/keepercheck.cmake" DESTINATION "${project}/cmake")
file(COPY "${SOURCE_DIR}/quiz/utf8.h" DESTINATION "${project}/quiz")
file(COPY "${SOURCE_DIR}/tests/keeper/rosterrows.inc" DESTINATION "${project}/quiz")
file(COPY "${SOURCE_DIR}/tests/keeper/rostertable.inc" DESTINATION "${project}/tests")
file(COPY "${SOURCE_DIR}/tests/keeper/changelog" DESTINATION "${project}/doc")
file(WRITE "${project}/CMakeLists.txt" [[
cmake_minimum_required(VERSION 3.20)
include(cmake/keepercheck.cmake)
corpsquiz_check_keeper_files()
file(WRITE "${CMAKE_BINARY_DIR}/read.txt" "${KEEPER_POSITIONS} ${KEEPER_VERSION} ${KEEPER_EPOCH} \
${KEEPER_UNEPOCHED} ${KEEPER_PROJECT_VERSION} ${KEEPER_INSTALLER_VERSION} ${KEEPER_NATIVE} \
${KEEPER_MAINTAINER} ${KEEPER_MAINTAINER_LINE} ${KEEPER_DATE}")
project(variables NONE)
]])

# Every name in the check's CMake code but CMake's own, defined to a value
# that would change its course: a list of an option and a number.
file(READ "${SOURCE_DIR}/cmake/keepercheck.cmake" code)
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" names "${code}")
list(REMOVE_DUPLICATES names)
set(definitions "")
foreach(name IN LISTS names)
  if(NOT name MATCHES "^CMAKE_")
    list(APPEND definitions "-D${name}=-DCMAKE_CXX_COMPILER=${WORK_DIR}/none\;1")
  endif()
endforeach()

# Configures the copy, with the definitions when asked; sets <status>,
# <output> and <read>. The checker's own build is kept from a configuration
# without the definitions to the next.
function(configure withDefinitions)
  file(REMOVE "${build}/CMakeCache.txt" "${build}/read.txt")
  set(extra "")
  set(environment "")
  if(withDefinitions)
    set(extra ${definitions})
    # A cross build's environment, as in CXX=aarch64-linux-gnu-g++ cmake ...,
    # which the checker, built again, must not take.
    set(environment "CXX=${WORK_DIR}/none" "CXXFLAGS=-no-such-flag" "LDFLAGS=-no-such-flag")
    file(REMOVE_RECURSE "${build}/keepercheck")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${environment}
      "${CMAKE_COMMAND}" -S "${project}" -B "${build}" ${extra}
    RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(status ${result} PARENT_SCOPE)
  string(REGEX MATCH "quiz/rosterrows.inc:[^\n]*" first "${text}")
  set(output "${first}" PARENT_SCOPE)
  set(read "")
  if(EXISTS "${build}/read.txt")
    file(READ "${build}/read.txt" read)
  endif()
  set(read "${read}" PARENT_SCOPE)
  if(NOT result EQUAL 0 AND first STREQUAL "")
    message(FATAL_ERROR "the configuration failed without a line on the rows:\n${text}")
  endif()
endfunction()

configure(FALSE)
set(plain "${read}")
configure(TRUE)
if(NOT status EQUAL 0 OR NOT read STREQUAL plain OR plain STREQUAL "")
  message(FATAL_ERROR "with the names defined the check read\n  ${read}\nwithout them\n  ${plain}")
endif()

file(READ "${project}/quiz/rosterrows.inc" rows)
string(REPLACE "C/MAJ Oakhurst" "C/MAJ  oakhurst" rows "${rows}")
file(WRITE "${project}/quiz/rosterrows.inc" "${rows}")
configure(FALSE)
set(plain "${output}")
configure(TRUE)
if(status EQUAL 0 OR NOT output STREQUAL plain OR plain STREQUAL "")
  message(FATAL_ERROR "with the names defined the check of a slip wrote\n  ${output}\n"
    "without them\n  ${plain}")
endif()
