# The glibc gconv module BIG5-ICV through the host's iconv(1) and iconv(3),
# compared with a copy of the module UCS-2BE%BIG5.so that has the plug-in.
set(GCONV_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/gconv)
icv_add_module(gconv_reference_module "UCS-2BE%BIG5" "$<TARGET_FILE:cjkv_translit>")
set_target_properties(gconv_reference_module PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/gconv_reference)
add_dependencies(gconv_reference_module cjkv_translit)

# iconv(1) is not built with the sanitizers: their runtimes are preloaded
# into it when the module is.
set(GCONV_TEST_PRELOAD "ICV_NO_PRELOAD=1")
if(ICV_SANITIZE)
  set(_preload "")
  foreach(_pair "address:libasan.so" "undefined:libubsan.so" "thread:libtsan.so")
    string(REPLACE ":" ";" _pair "${_pair}")
    list(GET _pair 0 _sanitizer)
    list(GET _pair 1 _library)
    if(ICV_SANITIZE MATCHES "${_sanitizer}")
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_library}
                      OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
      list(APPEND _preload ${_path})
    endif()
  endforeach()
  list(JOIN _preload ":" _preload)
  set(GCONV_TEST_PRELOAD "LD_PRELOAD=${_preload}")
endif()

# The iconv(3) suites find the module through GCONV_PATH, as any program does.
function(icv_add_gconv_test name)
  add_executable(${name} ${ARGN} ${GCONV_TEST_DIR}/gconv_support.cpp)
  target_link_libraries(${name} PRIVATE icv_engine_static GTest::gtest GTest::gtest_main)
  icv_discover_tests(${name} ENVIRONMENT "GCONV_PATH=${ICV_GCONV_DIR}")
  target_include_directories(${name} PRIVATE ${GCONV_TEST_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/reliability
                                             ${CMAKE_CURRENT_SOURCE_DIR}/framework)
  target_compile_definitions(${name} PRIVATE
    GCONV_DIR="${ICV_GCONV_DIR}"
    GCONV_TEST_PRELOAD="${GCONV_TEST_PRELOAD}"
    GCONV_REFERENCE_MODULE="$<TARGET_FILE:gconv_reference_module>"
    GCONV_DECODE_MODULE="$<TARGET_FILE:big5_ucs2be>"
    GCONV_SAMPLE="${PROJECT_SOURCE_DIR}/samples/taohuayuan_ji.ucs2be")
  target_link_libraries(${name} PRIVATE fw_test_support Threads::Threads ${CMAKE_DL_LIBS})
  add_dependencies(${name} big5_icv_gconv gconv_reference_module big5_ucs2be)
endfunction()

icv_add_gconv_test(gconv_cli_test ${GCONV_TEST_DIR}/iconv_cli_test.cpp)

icv_add_gconv_test(gconv_api_test ${GCONV_TEST_DIR}/iconv_api_test.cpp)

add_test(NAME gconv_install
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
                 -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/gconv_install_test
                 -DBUILD_GCONV_DIR=${ICV_GCONV_DIR} -DGCONV_SUBDIR=${ICV_GCONV_INSTALL_DIR}
                 -DSAMPLE=${PROJECT_SOURCE_DIR}/samples/taohuayuan_ji.ucs2be
                 -DPRELOAD=${GCONV_TEST_PRELOAD}
                 -P ${GCONV_TEST_DIR}/install_test.cmake)
set_tests_properties(gconv_install PROPERTIES TIMEOUT 120)

# The module's loop for glibc's internal form, against the descriptor path.
icv_add_test(gconv_internal_loop_test ${GCONV_TEST_DIR}/internal_loop_test.cpp
             ${PROJECT_SOURCE_DIR}/gconv/internal_ucs4.cpp
             ${PROJECT_SOURCE_DIR}/gconv/internal_big5_loop.cpp
             ${PROJECT_SOURCE_DIR}/gconv/big5_internal_loop.cpp)
target_include_directories(gconv_internal_loop_test PRIVATE ${PROJECT_SOURCE_DIR}/gconv
                           ${CMAKE_CURRENT_SOURCE_DIR}/engine
                           ${PROJECT_SOURCE_DIR}/modules ${PROJECT_SOURCE_DIR}/encodings)
target_compile_definitions(gconv_internal_loop_test PRIVATE PLUGIN="$<TARGET_FILE:cjkv_translit>")
add_dependencies(gconv_internal_loop_test cjkv_translit)

icv_add_gconv_test(gconv_chain_test ${GCONV_TEST_DIR}/step_chain_test.cpp)
icv_add_gconv_test(gconv_real_chain_test ${GCONV_TEST_DIR}/real_chain_test.cpp)

# BIG5-HKSCS-ICV through iconv(3), against the modules UTF-8%BIG5-HKSCS.so and
# BIG5-HKSCS%UTF-8.so.
icv_add_gconv_test(gconv_big5hkscs_test ${GCONV_TEST_DIR}/big5hkscs_gconv_test.cpp
                   $<TARGET_OBJECTS:icv_big5hkscs_objs>)
target_include_directories(gconv_big5hkscs_test PRIVATE ${PROJECT_SOURCE_DIR}/encodings)
target_compile_definitions(gconv_big5hkscs_test PRIVATE
  HKSCS_ENCODE_MODULE="$<TARGET_FILE:utf8_big5hkscs>"
  HKSCS_DECODE_MODULE="$<TARGET_FILE:big5hkscs_utf8>")
add_dependencies(gconv_big5hkscs_test utf8_big5hkscs big5hkscs_utf8)
