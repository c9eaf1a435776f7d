# The compiled BIG5 table against the documented invariants. Built on the
# table source alone, so it does not need the engine.
add_executable(big5_table_test ${CMAKE_CURRENT_SOURCE_DIR}/big5_table_test.cpp
                               ${PROJECT_SOURCE_DIR}/encodings/big5_table.cpp)
target_include_directories(big5_table_test PRIVATE ${PROJECT_SOURCE_DIR}/include
                                                  ${PROJECT_SOURCE_DIR}/encodings)
target_link_libraries(big5_table_test PRIVATE GTest::gtest GTest::gtest_main)
icv_discover_tests(big5_table_test)
