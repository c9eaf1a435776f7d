# The pairs on the forms of a Python str (modules/str_form_pairs.h): their
# compiled loops against the descriptor path, on a static engine of their own.
add_executable(str_form_loops_test str_forms/str_form_loops_test.cpp
  $<TARGET_OBJECTS:icv_engine_objs> $<TARGET_OBJECTS:icv_unicode_objs>
  $<TARGET_OBJECTS:icv_str_form_objs> $<TARGET_OBJECTS:icv_big5_objs>
  $<TARGET_OBJECTS:icv_big5_decode_objs> ${ICV_KIT_TRANSLIT_SOURCE})
target_include_directories(str_form_loops_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
  ${CMAKE_CURRENT_SOURCE_DIR}/engine ${PROJECT_SOURCE_DIR}/include
  ${PROJECT_SOURCE_DIR}/engine ${PROJECT_SOURCE_DIR}/encodings
  ${PROJECT_SOURCE_DIR}/modules ${PROJECT_SOURCE_DIR})
target_compile_definitions(str_form_loops_test PRIVATE ICV_TRANSLIT_PATH="${ICV_TEST_NO_PLUGIN}")
target_link_libraries(str_form_loops_test PRIVATE icv_pair_bulk icv_kernels ${CMAKE_DL_LIBS} GTest::gtest GTest::gtest_main)
icv_discover_tests(str_form_loops_test)
