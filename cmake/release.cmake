# The release, as cpack reads it before it makes each package (this is the
# packages' CPACK_PROJECT_CONFIG_FILE): the version, the maintainer and the
# date of the newest entry of doc/changelog, read by Debian's
# dpkg-parsechangelog, and the number of positions, counted by the roster's
# check. Nothing else reads the changelog, and only packaging needs it.
#
# Debian's tools judge the changelog's form: any warning of
# dpkg-parsechangelog stops cpack with its line, and the newest version must
# be above the one of the entry below it, as dpkg --compare-versions orders
# them. What they do not check is checked here, each with its one line:
# line ends, the package's name, Windows Installer's three numbers, the
# example name of doc/keeper.md, a date ahead of the clock, and, for the Windows
# packages, a name that Windows Installer can hold. Last it lists what changed
# in the roster since the release below, as the project's git history has
# that release, for the keeper to read before publishing.
#
# The values are set as cpack's variables as they stand; none is read again
# as CMake code, so the name and the address reach the packages verbatim.

# A zip keeps its times as local times: those of UTC, wherever it is made.
# Set before anything here reads the clock, which fixes the time zone that
# the C library's later conversions use.
set(ENV{TZ} UTC0)

set(changelog "${CPACK_CORPSQUIZ_SOURCE_DIR}/doc/changelog")
set(shown doc/changelog)

# Stops cpack with the problem, its arguments joined, on a line of its own,
# as the keeper's other messages stand.
function(stop)
  set(problem "")
  math(EXPR last "${ARGC} - 1")
  foreach(index RANGE ${last})
    string(APPEND problem "${ARGV${index}}")
  endforeach()
  message("${problem}")
  message(FATAL_ERROR "cpack stopped: mend what the line above says, then run cpack again.")
endfunction()

# The numbers of the changelog's lines that match the expression, in order.
function(lines_of expression variable)
  file(STRINGS "${changelog}" lines ENCODING UTF-8)
  set(number 0)
  set(found "")
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "${expression}")
      list(APPEND found ${number})
    endif()
  endforeach()
  list(APPEND found 0 0)
  set(${variable} "${found}" PARENT_SCOPE)
endfunction()

find_program(DPKG_PARSECHANGELOG dpkg-parsechangelog)
find_program(DPKG dpkg)
if(NOT DPKG_PARSECHANGELOG OR NOT DPKG)
  stop("the packages read ${shown} with Debian's dpkg-parsechangelog: apt-get install dpkg-dev")
endif()
if(NOT EXISTS "${changelog}")
  stop("${shown}: the file is missing: restore it (git checkout doc/changelog)")
endif()

file(READ "${changelog}" start LIMIT 3 HEX)
if(start STREQUAL "efbbbf")
  stop("${shown}:1: the file begins with a byte-order mark (the bytes EF BB BF), which Debian's "
    "tools do not read: save it as UTF-8 without a byte-order mark")
endif()
# CMake's own reading of a file drops carriage returns, so grep finds them.
execute_process(COMMAND grep -n -m 1 "\r" "${changelog}" OUTPUT_VARIABLE carriageReturn)
if(carriageReturn MATCHES "^([0-9]+):")
  stop("${shown}:${CMAKE_MATCH_1}: the line ends with a carriage return (a Windows line end), "
    "which Debian's changelog keeps as a stray character: save the file with Unix line ends "
    "(sed -i 's/\\r$//' doc/changelog)")
endif()

# Reads the entry at the offset (0 the newest) into <prefix>_<field>, and
# stops at the first warning, with its line.
function(read_entry offset prefix)
  execute_process(COMMAND "${DPKG_PARSECHANGELOG}" -l "${changelog}" --offset ${offset} --count 1
    RESULT_VARIABLE status OUTPUT_VARIABLE fields ERROR_VARIABLE warnings)
  string(REPLACE "${changelog}" "${shown}" warnings "${warnings}")
  if(warnings MATCHES "(warning|error): *${shown}\\(l([0-9]+)\\): ([^\n]*)(\nLINE: ([^\n]*))?")
    set(line ${CMAKE_MATCH_2})
    set(what "${CMAKE_MATCH_3}")
    set(text "${CMAKE_MATCH_5}")
    if(text MATCHES "^ *-" AND NOT text MATCHES "^ -- [^ ]")
      stop("${shown}:${line}: the trailer line is \"${text}\": begin it with a blank, two "
        "dashes and a blank, \" -- NAME <ADDRESS>  DATE\", two blanks before the date")
    endif()
    if(text MATCHES "^ [^ -]")
      stop("${shown}:${line}: the change line begins with one blank: begin it with two blanks, "
        "as \"  * New holders.\"")
    endif()
    stop("${shown}:${line}: Debian's dpkg-parsechangelog says: ${what}: write the line as the "
      "entries below write theirs (doc/keeper.md, A release)")
  elseif(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    string(STRIP "${warnings}" warnings)
    string(REGEX REPLACE "\n.*" "" warnings "${warnings}")
    stop("${shown}: Debian's dpkg-parsechangelog cannot read it: ${warnings}")
  endif()
  foreach(field IN ITEMS Source Version Maintainer Timestamp)
    set(value "")
    if("\n${fields}" MATCHES "\n${field}: ([^\n]*)")
      set(value "${CMAKE_MATCH_1}")
    endif()
    set(${prefix}_${field} "${value}" PARENT_SCOPE)
  endforeach()
endfunction()

read_entry(0 newest)
if(NOT newest_Source STREQUAL "corpsquiz")
  stop("${shown}:1: the entry is for the package \"${newest_Source}\": begin its line with "
    "corpsquiz, \"corpsquiz (VERSION) unstable; urgency=medium\"")
endif()
set(version "${newest_Version}")
lines_of("^ -- " trailerLines)
list(GET trailerLines 0 trailerLine)
lines_of("^[a-z0-9][a-z0-9+.-]* \\(" headLines)
list(GET headLines 0 firstHead)
list(GET headLines 1 belowLine)

# Debian's parts: [epoch:]upstream[-revision].
set(epoch "")
set(unepoched "${version}")
if(version MATCHES "^([0-9]+):(.*)$")
  set(epoch "${CMAKE_MATCH_1}")
  set(unepoched "${CMAKE_MATCH_2}")
endif()
set(upstream "${unepoched}")
set(revision "")
if(unepoched MATCHES "^(.*)-([^-]*)$")
  set(upstream "${CMAKE_MATCH_1}")
  set(revision "${CMAKE_MATCH_2}")
endif()

# Windows Installer reads a version's first three numbers alone, at most
# 255.255.65535; the numbers after the upstream version's start read as 0.
function(installer_version version variable)
  string(REGEX REPLACE "^[0-9]+:" "" upstream "${version}")
  string(REGEX REPLACE "-[^-]*$" "" upstream "${upstream}")
  string(REGEX MATCH "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?" numbers "${upstream}")
  string(REPLACE "." ";" numbers "${numbers}")
  list(APPEND numbers 0 0)
  list(SUBLIST numbers 0 3 numbers)
  set(limits 255 255 65535)
  foreach(index RANGE 2)
    list(GET numbers ${index} number)
    list(GET limits ${index} limit)
    string(REGEX REPLACE "^0+([0-9])" "\\1" number "${number}")
    string(LENGTH "${number}" digits)
    if(number STREQUAL "" OR digits GREATER 5 OR number GREATER limit)
      set(${variable} "" PARENT_SCOPE)
      return()
    endif()
    list(APPEND read ${number})
  endforeach()
  string(REPLACE ";" "." read "${read}")
  set(${variable} "${read}" PARENT_SCOPE)
endfunction()

installer_version("${version}" installerVersion)
if(installerVersion STREQUAL "")
  stop("${shown}:1: the version ${version} is beyond what Windows Installer reads, which is "
    "at most 255.255.65535 in the first three numbers: write at most 255 in the first and the "
    "second, at most 65535 in the third")
endif()

if(newest_Maintainer MATCHES "^Your Name <" OR newest_Maintainer MATCHES "<you@example.org>")
  stop("${shown}:${trailerLine}: \"${newest_Maintainer}\" is the example of doc/keeper.md: write your "
    "own name and address")
endif()

string(TIMESTAMP now "%s" UTC)
math(EXPR tomorrow "${now} + 86400")
if(newest_Timestamp GREATER tomorrow)
  string(TIMESTAMP today "%a, %d %b %Y" UTC)
  stop("${shown}:${trailerLine}: the date is more than a day ahead of this machine's clock "
    "(today is ${today}): write the date of the release, as date -R gives it")
endif()

# The entry below, when there is one: the newest version must be above it,
# as Debian orders versions and as Windows Installer does.
execute_process(COMMAND "${DPKG_PARSECHANGELOG}" -l "${changelog}" --offset 1 --count 1
  -S Version OUTPUT_VARIABLE below OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT below STREQUAL "")
  read_entry(1 below)
  execute_process(COMMAND "${DPKG}" --compare-versions "${version}" gt "${below}"
    RESULT_VARIABLE lower)
  if(NOT lower EQUAL 0)
    stop("${shown}:${firstHead}: the version ${version} is not above ${below}, the version of "
      "the entry below it on line ${belowLine}: raise it above ${below}; the newest entry goes "
      "first, at the top of the file")
  endif()
  installer_version("${below}" belowInstaller)
  string(REPLACE "." ";" newParts "${installerVersion}")
  string(REPLACE "." ";" oldParts "${belowInstaller}")
  set(above FALSE)
  foreach(index RANGE 2)
    list(GET newParts ${index} new)
    list(GET oldParts ${index} old)
    if(new GREATER old)
      set(above TRUE)
      break()
    elseif(new LESS old)
      break()
    endif()
  endforeach()
  if(NOT above)
    list(GET oldParts 0 major)
    list(GET oldParts 1 minor)
    list(GET oldParts 2 build)
    if(build LESS 65535)
      math(EXPR build "${build} + 1")
    elseif(minor LESS 255)
      math(EXPR minor "${minor} + 1")
      set(build 0)
    else()
      math(EXPR major "${major} + 1")
      set(minor 0)
      set(build 0)
    endif()
    set(next "${major}.${minor}.${build}")
    if(NOT epoch STREQUAL "")
      set(next "${epoch}:${next}")
    endif()
    stop("${shown}:${firstHead}: Windows Installer reads the first three numbers alone, "
      "${installerVersion} of ${version} and ${belowInstaller} of the entry ${below} below it "
      "on line ${belowLine}, and would not take the one for an upgrade of the other: raise the "
      "first three numbers, as ${next}")
  endif()
endif()

# The package's time stamps: the newest entry's date unless the caller set
# one.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${newest_Timestamp}")
endif()

execute_process(COMMAND "${CPACK_CORPSQUIZ_PYTHON}" "${CPACK_CORPSQUIZ_SOURCE_DIR}/tools/rostercheck"
    "${CPACK_CORPSQUIZ_SOURCE_DIR}/quiz/roster.tsv" quiz/roster.tsv --count
  RESULT_VARIABLE status OUTPUT_VARIABLE positions ERROR_VARIABLE problems
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  string(REGEX REPLACE "\n.*" "" problems "${problems}")
  stop("${problems}")
endif()

set(CPACK_PACKAGE_CONTACT "${newest_Maintainer}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${newest_Maintainer}")
set(CPACK_DEBIAN_PACKAGE_VERSION "${upstream}")
set(CPACK_DEBIAN_PACKAGE_RELEASE "${revision}")
set(CPACK_DEBIAN_PACKAGE_EPOCH "${epoch}")
# A release with a Debian revision is a non-native package, whose changelog
# Debian names changelog.Debian (cmake/packagestage.cmake renames it).
if(revision STREQUAL "")
  set(CPACK_CORPSQUIZ_CHANGELOG_NAME changelog.gz)
else()
  set(CPACK_CORPSQUIZ_CHANGELOG_NAME changelog.Debian.gz)
endif()
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "A console quiz for the cadets of a corps: it shows the title of one of the\n"
  "${positions} positions of its roster (as shipped, the professors and the\n"
  "commandant's staff, the regimental staff, three battalions, ten lettered\n"
  "companies and the band company), reads the holder's rank and surname, and\n"
  "says whether the answer is exactly right or shows the right holder. The\n"
  "roster is compiled into the program.")
# The package file's name leaves the epoch out, as Debian's own do.
if(CPACK_GENERATOR STREQUAL "DEB")
  if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    execute_process(COMMAND "${DPKG}" --print-architecture
      OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  set(CPACK_DEBIAN_FILE_NAME "corpsquiz_${unepoched}_${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}.deb")
endif()

if(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_PACKAGE_FILE_NAME "corpsquiz-${unepoched}-windows-x86_64")
  set(CPACK_CORPSQUIZ_VERSION "${version}")
  set(CPACK_CORPSQUIZ_INSTALLER_VERSION "${installerVersion}")
  set(CPACK_CORPSQUIZ_MAINTAINER "${newest_Maintainer}")
  set(CPACK_CORPSQUIZ_MAINTAINER_LINE "${trailerLine}")
  # Windows Installer holds its texts in the letters of code page 1252; the
  # publisher is the maintainer's name, checked before any package is made.
  string(REGEX REPLACE " <[^<]*$" "" keeper "${newest_Maintainer}")
  execute_process(COMMAND sh -c "printf %s \"$1\" | iconv -f UTF-8 -t CP1252" sh "${keeper}"
    RESULT_VARIABLE unheld OUTPUT_QUIET ERROR_QUIET)
  if(NOT unheld EQUAL 0)
    stop("${shown}:${trailerLine}: the Windows installer cannot hold the name \"${keeper}\" as "
      "its publisher, since Windows Installer holds only the letters of Western Europe (code "
      "page 1252): write the name in those letters")
  endif()
endif()

# What changed in the roster since the release below, as the project's
# history has that release's roster, for the keeper to read before
# publishing.
find_program(GIT git)
if(NOT below STREQUAL "" AND GIT)
  set(source "${CPACK_CORPSQUIZ_SOURCE_DIR}")
  execute_process(COMMAND "${GIT}" -C "${source}" log --format=%H --reverse
      "-Scorpsquiz (${below})" -- doc/changelog
    OUTPUT_VARIABLE commits ERROR_QUIET)
  string(REGEX MATCH "^[0-9a-f]+" released "${commits}")
  set(results 1)
  set(missing "the project's history has no quiz/roster.tsv of that release")
  if(NOT released)
    set(missing "no commit of the project's git history has that release")
  else()
    execute_process(COMMAND "${GIT}" -C "${source}" show "${released}:quiz/roster.tsv"
      COMMAND "${CPACK_CORPSQUIZ_PYTHON}" "${source}/tools/rostercheck" "${source}/quiz/roster.tsv"
        quiz/roster.tsv --changes-since /dev/stdin "${below}"
      RESULTS_VARIABLE results OUTPUT_VARIABLE changes ERROR_QUIET)
  endif()
  if(results STREQUAL "0;0")
    string(STRIP "${changes}" changes)
    message("${changes}")
  else()
    message("The roster against ${below}: ${missing}; compare the roster with that release's "
      "by hand before publishing.")
  endif()
endif()
