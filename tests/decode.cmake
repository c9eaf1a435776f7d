# BIG5 -> UCS-2BE: the decode table, the decoding module's conversions (on a
# static engine with its _icv_open), its compiled loop against the
# descriptor path, the decoding kernel each level uses, the lossless round trip through both modules loaded with
# dlopen, and the dynamic symbols of both modules.
add_executable(decode_table_test decode/decode_table_test.cpp
                                 ${PROJECT_SOURCE_DIR}/encodings/big5_table.cpp
                                 ${PROJECT_SOURCE_DIR}/encodings/big5_decode_table.cpp)
target_include_directories(decode_table_test PRIVATE ${PROJECT_SOURCE_DIR}/include
                           ${PROJECT_SOURCE_DIR}/encodings ${PROJECT_SOURCE_DIR}/engine)
target_link_libraries(decode_table_test PRIVATE GTest::gtest GTest::gtest_main)
icv_discover_tests(decode_table_test)

# icv_add_decode_test(<name> <sources...>): a suite on the decoding static engine.
function(icv_add_decode_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE icv_decode_static GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                             ${CMAKE_CURRENT_SOURCE_DIR}/engine ${PROJECT_SOURCE_DIR}/modules)
  icv_discover_tests(${name})
endfunction()
icv_add_decode_test(decode_test decode/decode_test.cpp)
icv_add_decode_test(decode_fast_path_test decode/decode_fast_path_test.cpp)
icv_add_decode_test(decode_kernel_use_test decode/decode_kernel_use_test.cpp)

add_executable(round_trip_test decode/round_trip_test.cpp)
target_include_directories(round_trip_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                                                   ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(round_trip_test PRIVATE
  FORWARD_MODULE="$<TARGET_FILE:ucs2be_big5>" DECODE_MODULE="$<TARGET_FILE:big5_ucs2be>")
target_link_libraries(round_trip_test PRIVATE GTest::gtest GTest::gtest_main ${CMAKE_DL_LIBS})
add_dependencies(round_trip_test ucs2be_big5 big5_ucs2be)
icv_discover_tests(round_trip_test)

# Each module's dynamic symbols are its own interface and nothing else. The
# sanitizers add symbols of their own, so the check runs in plain builds.
if(NOT ICV_SANITIZE)
  set(ICV_COMMON_EXPORTS _icv_open _icv_open_attr _icv_iconv _icv_close _icv_iconvctl
      _icv_iconvstr _lib_version _generic_iconv_open _generic_iconv_close _generic_iconv
      ucs2be_desc)
  foreach(module IN ITEMS ucs2be_big5 big5_ucs2be)
    if(module STREQUAL ucs2be_big5)
      set(exports ${ICV_COMMON_EXPORTS} big5_desc unicode_big5_tab big5_unicode_tab
          __mbtowc_dense_big5 __wctomb_dense_big5)
    else()
      set(exports ${ICV_COMMON_EXPORTS} big5_decode_desc big5_decode_tab)
    endif()
    string(REPLACE ";" "," exports "${exports}")
    add_test(NAME ${module}_exports
             COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DMODULE=$<TARGET_FILE:${module}>
                     -DEXPECTED=${exports} -P ${CMAKE_CURRENT_SOURCE_DIR}/decode/exports.cmake)
  endforeach()
endif()
