# The check of the files that the roster's keeper edits: the roster's rows,
# the tests' table (where the project has it) and the changelog. Called
# before project(), so that nothing is configured, let alone compiled, from
# files that the check refuses.
#
# corpsquiz_check_keeper_files() builds tools/keepercheck in the build
# folder's keepercheck/ with the build machine's own compiler (a cross build
# passes on neither its toolchain nor the environment's CXX, CXXFLAGS and
# LDFLAGS), runs it, and stops the configuration when
# it writes a problem. Otherwise it sets, from what the checker read:
#   KEEPER_POSITIONS        the number of rows
#   KEEPER_VERSION          the newest entry's version, as written (1:1.2.0-1)
#   KEEPER_EPOCH            its epoch, or empty
#   KEEPER_UNEPOCHED        the version without its epoch
#   KEEPER_PROJECT_VERSION  its first numbers, at most four, for project()
#   KEEPER_INSTALLER_VERSION  its first three numbers, as Windows Installer reads them
#   KEEPER_NATIVE           1 without a Debian revision, else 0
#   KEEPER_MAINTAINER       the newest entry's "Name <address>"
#   KEEPER_MAINTAINER_LINE  the line of the changelog that names it
#   KEEPER_DATE             the newest entry's date, in seconds since 1970
#   KEEPER_CHECKER          the checker, for the tests
#   KEEPER_READING          the folder of what it read (rows.txt, table.txt)
# Every variable it uses is set before it is read, so that nothing a caller
# defines changes the check.

function(corpsquiz_check_keeper_files)
  set(source "${CMAKE_CURRENT_SOURCE_DIR}")
  set(checkerBuild "${CMAKE_CURRENT_BINARY_DIR}/keepercheck")
  set(compiler "")
  if(NOT CMAKE_TOOLCHAIN_FILE AND CMAKE_CXX_COMPILER)
    set(compiler "-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}")
  endif()
  # The checker runs here, so the environment's compiler and flags, which a
  # cross build may name for its target, are not its own.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=CXX --unset=CXXFLAGS --unset=LDFLAGS
      --unset=CMAKE_TOOLCHAIN_FILE
      "${CMAKE_COMMAND}" -S "${source}/tools/keepercheck" -B "${checkerBuild}"
      -G "${CMAKE_GENERATOR}" ${compiler}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(status EQUAL 0)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${checkerBuild}" --config Release
      RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The check of the keeper's files did not build:\n${output}")
  endif()
  set(checker "${checkerBuild}/keepercheck${CMAKE_EXECUTABLE_SUFFIX}")

  set(files --rows "${source}/quiz/rosterrows.inc" quiz/rosterrows.inc
    --changelog "${source}/doc/changelog" doc/changelog)
  if(EXISTS "${source}/tests/rostertable.inc")
    list(APPEND files --table "${source}/tests/rostertable.inc" tests/rostertable.inc)
  endif()
  file(REMOVE_RECURSE "${checkerBuild}/read")
  execute_process(COMMAND "${checker}" ${files} --out "${checkerBuild}/read" RESULT_VARIABLE status)
  if(status EQUAL 1)
    message(FATAL_ERROR "Mend the lines above, then build again.")
  elseif(NOT status EQUAL 0)
    # Status 1 is the check's verdict; anything else (a crash's signal
    # included) is a fault of the check itself, not of the keeper's files.
    message(FATAL_ERROR "The check of the keeper's files itself failed (${status}) and checked "
      "nothing: report it, with quiz/rosterrows.inc, tests/rostertable.inc and doc/changelog.")
  endif()
  foreach(value IN ITEMS positions version epoch unepoched project-version installer-version
      native maintainer maintainer-line date)
    file(READ "${checkerBuild}/read/${value}" content)
    string(TOUPPER "KEEPER_${value}" name)
    string(REPLACE "-" "_" name "${name}")
    set(${name} "${content}" PARENT_SCOPE)
  endforeach()
  set(KEEPER_CHECKER "${checker}" PARENT_SCOPE)
  set(KEEPER_READING "${checkerBuild}/read" PARENT_SCOPE)
endfunction()
