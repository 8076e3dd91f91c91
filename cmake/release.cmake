# The release, as cpack reads it before it makes the Windows packages (this
# is their CPACK_PROJECT_CONFIG_FILE). tools/releasecheck reads the newest
# entry of debian/changelog, holds it to the release's rules and gives what
# the packages take from it, as a JSON object of texts, which is set here as
# cpack's variables as they stand (none is read again as CMake code, so the
# name and the address reach the packages verbatim). A slip stops cpack
# with the tool's one line. Last it lists what changed in the roster since
# the release below, for the keeper to read before publishing.

# A zip keeps its times as local times: those of UTC, wherever it is made.
# Set before anything here reads the clock, which fixes the time zone that
# the C library's later conversions use.
set(ENV{TZ} UTC0)

set(releasecheck "${CPACK_CORPSQUIZ_SOURCE_DIR}/tools/releasecheck")

# Stops cpack with the problem on a line of its own, as the keeper's other
# messages stand.
function(stop problem)
  message("${problem}")
  message(FATAL_ERROR "cpack stopped: mend what the line above says, then run cpack again.")
endfunction()

execute_process(COMMAND "${releasecheck}" --source "${CPACK_CORPSQUIZ_SOURCE_DIR}" --windows
  RESULT_VARIABLE status OUTPUT_VARIABLE release ERROR_VARIABLE problem)
if(NOT status EQUAL 0)
  string(STRIP "${problem}" problem)
  if(problem STREQUAL "")
    set(problem "tools/releasecheck could not run (${status}): apt-get install python3-debian")
  endif()
  stop("${problem}")
endif()

# Each value of the release as CPACK_CORPSQUIZ_<NAME>, the name's dashes as
# underscores: version, epoch, upstream, revision, file-version,
# installer-version, maintainer, name, address, trailer-line, timestamp,
# changelog-name, below, positions.
string(JSON count LENGTH "${release}")
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON key MEMBER "${release}" ${index})
  string(JSON value GET "${release}" "${key}")
  string(TOUPPER "${key}" name)
  string(REPLACE "-" "_" name "${name}")
  set("CPACK_CORPSQUIZ_${name}" "${value}")
endforeach()

# The packages' time stamps: the newest entry's date unless the caller set
# one.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_CORPSQUIZ_TIMESTAMP}")
endif()
# The zip's name leaves the epoch out, as Debian's package files do.
set(CPACK_PACKAGE_FILE_NAME "corpsquiz-${CPACK_CORPSQUIZ_FILE_VERSION}-windows-x86_64")

if(NOT CPACK_CORPSQUIZ_BELOW STREQUAL "")
  execute_process(COMMAND "${releasecheck}" --source "${CPACK_CORPSQUIZ_SOURCE_DIR}"
    --roster-changes OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE)
  message("${changes}")
endif()
