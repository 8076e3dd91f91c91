# The Windows packages' own steps, run by cpack -G ZIP in a Windows build
# twice: before the zip is made (CPACK_PRE_BUILD_SCRIPTS: the staged quiz is
# signed, when the keeper gave a certificate, and the Windows Installer
# package corpsquiz-<version>-windows-x86_64.msi is made from the same staged
# files, and signed) and after (CPACK_POST_BUILD_SCRIPTS, when
# CPACK_PACKAGE_FILES names the zip: the installer goes beside it, and both
# are made readable by all, whatever the umask). So a failure leaves no zip
# without its installer. The MSI is made by Debian's wixl and msibuild
# (packages wixl and msitools), signed by osslsigncode.
#
# The same commit gives the same bytes: every code is derived, none drawn at
# random, and every time in the MSI (its summary's and its cabinet's) is
# SOURCE_DATE_EPOCH, which cpack sets from the changelog's newest entry when
# it is unset. wixl takes its summary's times from the clock, so it runs
# under faketime; a signature's time is SOURCE_DATE_EPOCH too, unless a time
# stamp server gives the real one.

# The upgrade code names the product for the life of the project: every
# release carries it, and Windows Installer replaces an installed release by
# a newer one of the same upgrade code. It never changes.
set(UPGRADE_CODE "FA961828-D1C8-4481-87EB-CB5EE16E4AEB")

set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
set(epoch "$ENV{SOURCE_DATE_EPOCH}")

# Stops cpack with the problem on a line of its own, as the keeper's other
# messages stand.
function(stop problem)
  message("${problem}")
  message(FATAL_ERROR "cpack stopped: mend what the line above says, then run cpack again.")
endfunction()

# Runs the command in the folder of the staged files (wixl reads each file by
# its name there); on failure stops cpack with the one line "what; it said:
# the command's last line".
function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${staged}" RESULT_VARIABLE status
    OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    string(STRIP "${output}" output)
    string(REGEX REPLACE ".*\n" "" output "${output}")
    stop("${what}; it said: ${output}")
  endif()
endfunction()

function(need program package)
  find_program(${program} ${program})
  if(NOT ${program})
    stop("the Windows packages need ${program}: apt-get install ${package}")
  endif()
endfunction()

# Signs the file in place with the keeper's certificate, when one was given.
function(sign file)
  if(CPACK_CORPSQUIZ_SIGNING_CERTIFICATE STREQUAL "")
    return()
  endif()
  need(osslsigncode osslsigncode)
  if(CPACK_CORPSQUIZ_SIGNING_KEY STREQUAL "")
    set(credentials -pkcs12 "${CPACK_CORPSQUIZ_SIGNING_CERTIFICATE}")
  else()
    set(credentials -certs "${CPACK_CORPSQUIZ_SIGNING_CERTIFICATE}"
      -key "${CPACK_CORPSQUIZ_SIGNING_KEY}")
  endif()
  if(NOT CPACK_CORPSQUIZ_SIGNING_PASSWORD_FILE STREQUAL "")
    list(APPEND credentials -readpass "${CPACK_CORPSQUIZ_SIGNING_PASSWORD_FILE}")
  endif()
  if(CPACK_CORPSQUIZ_TIMESTAMP_URL STREQUAL "")
    set(time -time "${epoch}")
  else()
    set(time -ts "${CPACK_CORPSQUIZ_TIMESTAMP_URL}")
  endif()
  file(REMOVE "${file}.signed")
  get_filename_component(name "${file}" NAME)
  string(CONCAT failed "osslsigncode could not sign ${name} with "
    "${CPACK_CORPSQUIZ_SIGNING_CERTIFICATE}: check the certificate, its key "
    "(CORPSQUIZ_SIGNING_KEY) and the password in CORPSQUIZ_SIGNING_PASSWORD_FILE")
  run("${failed}"
    ${osslsigncode} sign ${credentials} ${time} -h sha256 -n corpsquiz
    -in "${file}" -out "${file}.signed")
  # A signature without its time stamp stops verifying when the certificate
  # expires: one asked for must be there.
  if(NOT CPACK_CORPSQUIZ_TIMESTAMP_URL STREQUAL "")
    execute_process(COMMAND ${osslsigncode} verify -in "${file}.signed"
      OUTPUT_VARIABLE verified ERROR_VARIABLE verified)
    string(FIND "${verified}" "Timestamp time:" stamped)
    if(stamped EQUAL -1)
      string(CONCAT unstamped "osslsigncode signed ${name} without the time stamp of "
        "${CPACK_CORPSQUIZ_TIMESTAMP_URL}: check that CORPSQUIZ_TIMESTAMP_URL names an RFC 3161 "
        "time stamp server")
      stop("${unstamped}")
    endif()
  endif()
  file(RENAME "${file}.signed" "${file}")
endfunction()

set(work "${CPACK_TOPLEVEL_DIRECTORY}/msi")
set(msi "${work}/${CPACK_PACKAGE_FILE_NAME}.msi")
if(CPACK_PACKAGE_FILES)
  file(RENAME "${msi}" "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi")
  # Readable by all, whatever the umask of the keeper's shell: IT copies
  # them to a share and deploys them from there.
  file(CHMOD "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi" ${CPACK_PACKAGE_FILES}
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo
    "CPack: - package: ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi generated.")
  return()
endif()
sign("${staged}/corpsquiz.exe")

need(wixl wixl)
need(msibuild msitools)
need(msiinfo msitools)
need(faketime faketime)

# The cabinet keeps each file's time.
file(GLOB files "${staged}/*")
run("setting the times of the staged files" touch -d "@${epoch}" ${files})

# The product code is that of one release; the package code that of one
# package, so it follows the files' contents; a component's code is that of
# its file for the life of the project.
string(UUID productCode NAMESPACE ${UPGRADE_CODE} NAME "product ${CPACK_CORPSQUIZ_VERSION}"
  TYPE SHA1 UPPER)
set(contents "${CPACK_CORPSQUIZ_VERSION}")
foreach(file IN LISTS files)
  file(SHA256 "${file}" hash)
  string(APPEND contents " ${hash}")
endforeach()
string(UUID packageCode NAMESPACE ${UPGRADE_CODE} NAME "package ${contents}" TYPE SHA1 UPPER)
foreach(component IN ITEMS quiz licence howToPlay)
  string(UUID ${component}Component NAMESPACE ${UPGRADE_CODE} NAME "component ${component}"
    TYPE SHA1 UPPER)
endforeach()

# The publisher is the keeper of the newest entry, the name and the address
# as written (cmake/release.cmake), and the summary the one of the manual
# page; the texts go into XML attributes, escaped, and $ as wixl's $$.
set(keeper "${CPACK_CORPSQUIZ_NAME}")
set(contact "${CPACK_CORPSQUIZ_ADDRESS}")
set(summary "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}")  # the manual page's NAME line
foreach(text IN ITEMS keeper contact summary)
  string(REPLACE "&" "&amp;" xml "${${text}}")
  string(REPLACE "\"" "&quot;" xml "${xml}")
  string(REPLACE "<" "&lt;" xml "${xml}")
  string(REPLACE ">" "&gt;" xml "${xml}")
  string(REPLACE "$" "$$" xml "${xml}")
  set(${text}Xml "${xml}")
endforeach()
set(version "${CPACK_CORPSQUIZ_VERSION}")
set(installerVersion "${CPACK_CORPSQUIZ_INSTALLER_VERSION}")
set(upgradeCode "${UPGRADE_CODE}")

file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
configure_file("${CPACK_CORPSQUIZ_SOURCE_DIR}/cmake/corpsquiz.wxs.in" "${work}/corpsquiz.wxs" @ONLY)
# faketime's clock stands still at SOURCE_DATE_EPOCH (which string(TIMESTAMP)
# gives), read as UTC, as cpack's time zone is.
string(TIMESTAMP stillClock "%Y-%m-%d %H:%M:%S" UTC)
run("wixl could not make the Windows installer"
  ${faketime} -f "${stillClock}" ${wixl} --arch x64 --output "${msi}" "${work}/corpsquiz.wxs")
# Called directly, since a name's semicolon would part an argument that
# passed through run().
execute_process(COMMAND ${msibuild} "${msi}" -s "corpsquiz ${version}" "${keeper}" "x64;1033"
    "{${packageCode}}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  string(STRIP "${output}" output)
  stop("msibuild could not set the Windows installer's package code; it said: ${output}")
endif()
# The publisher is read back, so that a name that wixl changed without a
# word is told (the letters beyond code page 1252 are refused before).
execute_process(COMMAND ${msiinfo} export "${msi}" Property OUTPUT_VARIABLE properties)
if(NOT properties MATCHES "\nManufacturer\t([^\r\n]*)" OR NOT CMAKE_MATCH_1 STREQUAL keeper)
  string(CONCAT problem "debian/changelog:${CPACK_CORPSQUIZ_TRAILER_LINE}: the Windows "
    "installer holds the name \"${keeper}\" as \"${CMAKE_MATCH_1}\": write the name in "
    "letters, blanks and the marks . , ' -")
  stop("${problem}")
endif()
sign("${msi}")
