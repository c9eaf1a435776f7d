# The BIG5 variants. CP950: its two modules loaded with dlopen, compared with
# ICU's windows-950-2000 where ICU was found (the comparisons say they were
# skipped where it was not).
find_package(ICU COMPONENTS uc)
add_executable(cp950_test variants/cp950_test.cpp)
target_include_directories(cp950_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                                              ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(cp950_test PRIVATE
  ENCODE_MODULE="$<TARGET_FILE:ucs2be_cp950>" DECODE_MODULE="$<TARGET_FILE:cp950_ucs2be>"
  ICV_HAVE_ICU=$<BOOL:${ICU_FOUND}>)
target_link_libraries(cp950_test PRIVATE GTest::gtest GTest::gtest_main ${CMAKE_DL_LIBS})
if(ICU_FOUND)
  target_link_libraries(cp950_test PRIVATE ICU::uc)
endif()
add_dependencies(cp950_test ucs2be_cp950 cp950_ucs2be)
icv_discover_tests(cp950_test)

# The committed CP950 table and the list in docs/variants.md of its differences from
# BIG5 are what ICU says now (skipped where ICU's library is missing).
find_package(Python3 3.11 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME gen_cp950_table_check
           COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/gen_cp950_table.py --check)
  set_tests_properties(gen_cp950_table_check PROPERTIES SKIP_RETURN_CODE 77)
endif()

# BIG5-HKSCS at the descriptor level, on the engine library: the WHATWG
# decoder written from the standard against the codec, and the encoder.
add_executable(big5hkscs_test variants/big5hkscs_test.cpp
                              $<TARGET_OBJECTS:icv_big5hkscs_objs>)
target_include_directories(big5hkscs_test PRIVATE ${PROJECT_SOURCE_DIR}/include
                                                  ${PROJECT_SOURCE_DIR}/encodings)
target_link_libraries(big5hkscs_test PRIVATE icv_engine GTest::gtest GTest::gtest_main
                                             ${CMAKE_DL_LIBS})
icv_discover_tests(big5hkscs_test)
if(Python3_FOUND)
  add_test(NAME gen_big5hkscs_table_check
           COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/gen_big5hkscs_table.py
                   --check)
  set_tests_properties(gen_big5hkscs_table_check PROPERTIES SKIP_RETURN_CODE 77)
endif()

# CP950-ICV, the gconv module's CP950 names, through the host's iconv(3).
add_executable(cp950_gconv_test variants/cp950_gconv_test.cpp)
target_link_libraries(cp950_gconv_test PRIVATE GTest::gtest GTest::gtest_main)
icv_discover_tests(cp950_gconv_test ENVIRONMENT "GCONV_PATH=${ICV_GCONV_DIR}")
add_dependencies(cp950_gconv_test big5_icv_gconv)

# Each variant module's dynamic symbols are its own interface and nothing else
# (in plain builds: the sanitizers add symbols of their own).
if(NOT ICV_SANITIZE)
  foreach(module IN ITEMS ucs2be_cp950 cp950_ucs2be utf8_cp950 cp950_utf8 utf8_big5hkscs
                         big5hkscs_utf8)
    set(exports ${ICV_COMMON_EXPORTS}) # with ucs2be_desc
    if(NOT module MATCHES "ucs2be")
      list(REMOVE_ITEM exports ucs2be_desc)
      list(APPEND exports utf8_desc)
    endif()
    if(module MATCHES "cp950")
      list(APPEND exports cp950_desc)
    else()
      list(APPEND exports big5hkscs_desc)
    endif()
    string(REPLACE ";" "," exports "${exports}")
    add_test(NAME ${module}_exports
             COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DMODULE=$<TARGET_FILE:${module}>
                     -DEXPECTED=${exports} -P ${CMAKE_CURRENT_SOURCE_DIR}/decode/exports.cmake)
  endforeach()
endif()

# The variants' UTF-8 modules, loaded with dlopen: BIG5-HKSCS against the
# WHATWG decoder and the Hong Kong encoder, CP950 against its UCS-2BE modules.
add_executable(variant_utf8_modules_test variants/variant_utf8_modules_test.cpp
                                         $<TARGET_OBJECTS:icv_big5hkscs_objs>)
target_include_directories(variant_utf8_modules_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                           ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/encodings)
target_compile_definitions(variant_utf8_modules_test PRIVATE
  HKSCS_DECODE_MODULE="$<TARGET_FILE:big5hkscs_utf8>"
  HKSCS_ENCODE_MODULE="$<TARGET_FILE:utf8_big5hkscs>"
  CP950_DECODE_MODULE="$<TARGET_FILE:cp950_utf8>" CP950_ENCODE_MODULE="$<TARGET_FILE:utf8_cp950>"
  CP950_UCS2_DECODE_MODULE="$<TARGET_FILE:cp950_ucs2be>"
  CP950_UCS2_ENCODE_MODULE="$<TARGET_FILE:ucs2be_cp950>")
target_link_libraries(variant_utf8_modules_test PRIVATE icv_engine GTest::gtest GTest::gtest_main
                                                        ${CMAKE_DL_LIBS})
add_dependencies(variant_utf8_modules_test big5hkscs_utf8 utf8_big5hkscs cp950_utf8 utf8_cp950
                 cp950_ucs2be ucs2be_cp950)
icv_discover_tests(variant_utf8_modules_test)

# The variants' UTF-8 pairs' compiled loops against the descriptor path, and
# the round trip of any bytes through each variant and the hex escapes.
add_executable(variant_utf8_loops_test variants/variant_utf8_loops_test.cpp
               $<TARGET_OBJECTS:icv_cp950_objs> $<TARGET_OBJECTS:icv_big5hkscs_objs>)
target_include_directories(variant_utf8_loops_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/engine
                                                           ${CMAKE_CURRENT_SOURCE_DIR}/utf8
                                                           ${PROJECT_SOURCE_DIR}/modules)
target_link_libraries(variant_utf8_loops_test PRIVATE icv_decode_static GTest::gtest
                                                      GTest::gtest_main)
icv_discover_tests(variant_utf8_loops_test)

# UCS-2BE -> CP950's compiled loop against the descriptor path at every block
# kernel level, with counting stand-ins for the kernel table.
add_executable(ucs2be_cp950_loop_test variants/ucs2be_cp950_loop_test.cpp
               $<TARGET_OBJECTS:icv_cp950_objs>)
target_include_directories(ucs2be_cp950_loop_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/engine
                                                          ${PROJECT_SOURCE_DIR}/modules)
target_link_libraries(ucs2be_cp950_loop_test PRIVATE icv_engine_static GTest::gtest
                                                     GTest::gtest_main)
icv_discover_tests(ucs2be_cp950_loop_test)

# CP950 -> UCS-2BE's compiled loop against the descriptor path at every
# kernel level.
add_executable(cp950_ucs2be_loop_test variants/cp950_ucs2be_loop_test.cpp
               $<TARGET_OBJECTS:icv_cp950_objs>)
target_include_directories(cp950_ucs2be_loop_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/engine
                                                          ${PROJECT_SOURCE_DIR}/modules)
target_link_libraries(cp950_ucs2be_loop_test PRIVATE icv_decode_static GTest::gtest
                                                     GTest::gtest_main)
icv_discover_tests(cp950_ucs2be_loop_test)
