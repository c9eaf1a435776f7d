# The UTF-8 pairs: the codec through both compiled loops and the descriptor
# path, the loops and each kernel level against the descriptor path, and the
# lossless round trip of any bytes through BIG5 and the hex escapes.
function(icv_add_utf8_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE icv_utf8_static GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                             ${CMAKE_CURRENT_SOURCE_DIR}/engine ${PROJECT_SOURCE_DIR}/modules)
  icv_discover_tests(${name})
endfunction()
icv_add_utf8_test(utf8_codec_test utf8/utf8_codec_test.cpp)
icv_add_utf8_test(utf8_fast_path_test utf8/utf8_fast_path_test.cpp)
icv_add_utf8_test(utf8_round_trip_test utf8/utf8_round_trip_test.cpp)
