# Install layout: where a configured build tells the module and the framework
# to look, for a few install prefixes.
add_test(NAME install_paths_follow_the_prefix
         COMMAND ${CMAKE_COMMAND}
                 -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                 -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install_configure
                 -DGENERATOR=${CMAKE_GENERATOR}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/install/configure_test.cmake)
set_tests_properties(install_paths_follow_the_prefix PROPERTIES TIMEOUT 300)
