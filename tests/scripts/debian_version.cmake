# Fails when the version of debian/changelog's latest entry is not VERSION's.
#   cmake -DSOURCE_DIR=... -P debian_version.cmake
file(STRINGS ${SOURCE_DIR}/VERSION version LIMIT_COUNT 1)
file(STRINGS ${SOURCE_DIR}/debian/changelog entry LIMIT_COUNT 1)
if(NOT entry MATCHES "^icv \\(([^)]+)\\) ")
  message(FATAL_ERROR "debian/changelog does not start with an entry of icv: ${entry}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL version)
  message(FATAL_ERROR "debian/changelog names ${CMAKE_MATCH_1}, VERSION ${version}: "
                      "add a changelog entry for ${version} (dch -v ${version})")
endif()
message(STATUS "debian/changelog and VERSION name ${version}")
