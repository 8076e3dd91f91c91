# Run by cpack before it archives the staged files: every folder and every
# program of the stage made 0755 and every other file 0644, as Debian wants
# them, whatever the umask that cpack made them with; and the changelog
# named as Debian names it for this release (cmake/release.cmake).
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS staged ITEMS "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
  if(IS_SYMLINK "${path}")
    continue()
  endif()
  if(IS_DIRECTORY "${path}")
    set(executable TRUE)
  else()
    execute_process(COMMAND test -x "${path}" RESULT_VARIABLE notExecutable)
    set(executable FALSE)
    if(notExecutable EQUAL 0)
      set(executable TRUE)
    endif()
  endif()
  if(executable)
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
      WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()

file(GLOB_RECURSE changelogs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/changelog.gz")
list(FILTER changelogs INCLUDE REGEX "/doc/corpsquiz/changelog\\.gz$")
foreach(changelog IN LISTS changelogs)
  get_filename_component(folder "${changelog}" DIRECTORY)
  if(NOT CPACK_CORPSQUIZ_CHANGELOG_NAME STREQUAL "changelog.gz")
    file(RENAME "${changelog}" "${folder}/${CPACK_CORPSQUIZ_CHANGELOG_NAME}")
  endif()
endforeach()
