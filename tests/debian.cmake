# The Debian packages take their version from VERSION: debian/changelog's
# latest entry names the same one.
add_test(NAME debian_changelog_version
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/debian_version.cmake)
