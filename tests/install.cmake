# Install layout: where a configured build tells the module and the framework
# to look, for a few install prefixes.
add_test(NAME install_paths_follow_the_prefix
         COMMAND ${CMAKE_COMMAND}
                 -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                 -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install_configure
                 -DGENERATOR=${CMAKE_GENERATOR}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/install/configure_test.cmake)
set_tests_properties(install_paths_follow_the_prefix PROPERTIES TIMEOUT 300)

# The pair of examples/latin1, built against the kit installed into a staging
# directory, converting through icvconv with every policy. An instrumented
# build's library needs the sanitizer runtime that the example lacks: only in
# plain builds.
if(NOT ICV_SANITIZE)
  add_test(NAME kit_latin1_example
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
                   -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/latin1_example
                   -DGENERATOR=${CMAKE_GENERATOR}
                   -DC_COMPILER=${CMAKE_C_COMPILER} -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/install/latin1_example.cmake)
  set_tests_properties(kit_latin1_example PROPERTIES TIMEOUT 300)
endif()

# A single-byte pair built outside the tree against the staged kit, with an
# alias file of its own, converting through icvconv by its aliases with
# //TRANSLIT (plain builds only, as above).
if(NOT ICV_SANITIZE)
  add_test(NAME kit_greek_pair
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
                   -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/greek_pair
                   -DGENERATOR=${CMAKE_GENERATOR} -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/install/greek_pair.cmake)
  set_tests_properties(kit_greek_pair PROPERTIES TIMEOUT 300)
endif()
