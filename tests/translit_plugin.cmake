# The transliteration plug-in, loaded with dlopen() from the build tree. The test
# also compiles the two generated tables: unicode_big5_tab gives the set of
# characters the module can write, translit_table.cpp the plug-in's row count.
add_executable(translit_plugin_test ${CMAKE_CURRENT_SOURCE_DIR}/translit_plugin_test.cpp
                                    ${PROJECT_SOURCE_DIR}/encodings/big5_table.cpp
                                    ${PROJECT_SOURCE_DIR}/translit/translit_table.cpp)
target_include_directories(translit_plugin_test PRIVATE ${PROJECT_SOURCE_DIR}/include
                                                        ${PROJECT_SOURCE_DIR}/encodings
                                                        ${PROJECT_SOURCE_DIR}/translit)
target_compile_definitions(translit_plugin_test PRIVATE
  CJKV_TRANSLIT_FILE="$<TARGET_FILE:cjkv_translit>")
target_link_libraries(translit_plugin_test PRIVATE GTest::gtest GTest::gtest_main
                                                   Threads::Threads ${CMAKE_DL_LIBS})
add_dependencies(translit_plugin_test cjkv_translit)
icv_discover_tests(translit_plugin_test)

# The committed generated sources must be what the generators make of their inputs.
find_package(Python3 3.11 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME gen_big5_table_check
           COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/gen_big5_table.py --check)
  # Skipped (exit status 77) where the Debian packages unicode-data and
  # unicode-cldr-core, the generator's sources, are not installed.
  add_test(NAME gen_translit_table_check
           COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/gen_translit_table.py --check)
  set_tests_properties(gen_translit_table_check PROPERTIES SKIP_RETURN_CODE 77)
endif()

# Coverage against glibc's BIG5//TRANSLIT and the previous plug-in, with the
# reasons of the generated report (skipped where glibc has no BIG5).
add_executable(translit_coverage_test ${CMAKE_CURRENT_SOURCE_DIR}/translit_coverage_test.cpp
                                      ${PROJECT_SOURCE_DIR}/encodings/big5_table.cpp
                                      ${PROJECT_SOURCE_DIR}/translit/translit_table.cpp)
target_include_directories(translit_coverage_test PRIVATE ${PROJECT_SOURCE_DIR}/include
                                                          ${PROJECT_SOURCE_DIR}/translit)
target_compile_definitions(translit_coverage_test PRIVATE
  CJKV_TRANSLIT_FILE="$<TARGET_FILE:cjkv_translit>"
  TRANSLIT_COVERAGE_FILE="${PROJECT_SOURCE_DIR}/tools/translit_coverage.txt"
  TRANSLIT_PREVIOUS_FILE="${PROJECT_SOURCE_DIR}/tools/translit_previous.txt")
target_link_libraries(translit_coverage_test PRIVATE GTest::gtest GTest::gtest_main ${CMAKE_DL_LIBS})
add_dependencies(translit_coverage_test cjkv_translit)
icv_discover_tests(translit_coverage_test)

# Simplified Chinese through a module copy that loads the plug-in of the build tree.
icv_add_module(translit_simplified_module "UCS-2BE%BIG5" "$<TARGET_FILE:cjkv_translit>")
set_target_properties(translit_simplified_module PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/translit_simplified)
add_executable(translit_simplified_test ${CMAKE_CURRENT_SOURCE_DIR}/translit_simplified_test.cpp
                                        ${PROJECT_SOURCE_DIR}/encodings/big5_table.cpp
                                        ${PROJECT_SOURCE_DIR}/translit/translit_table.cpp)
target_include_directories(translit_simplified_test PRIVATE ${PROJECT_SOURCE_DIR}/include
                                                            ${PROJECT_SOURCE_DIR}/translit)
target_compile_definitions(translit_simplified_test PRIVATE
  CJKV_TRANSLIT_FILE="$<TARGET_FILE:cjkv_translit>"
  MODULE_WITH_PLUGIN="$<TARGET_FILE:translit_simplified_module>")
target_link_libraries(translit_simplified_test PRIVATE GTest::gtest GTest::gtest_main ${CMAKE_DL_LIBS})
add_dependencies(translit_simplified_test cjkv_translit translit_simplified_module)
icv_discover_tests(translit_simplified_test)
