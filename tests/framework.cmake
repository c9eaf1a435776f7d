# The framework library, the C++ converter and icvconv: tested against
# fixture modules of their own and against the real module.

set(FW_TEST_DIR ${CMAKE_CURRENT_SOURCE_DIR}/framework)
set(FW_FIXTURE_DIR ${CMAKE_CURRENT_BINARY_DIR}/framework_modules)

# fw_fixture_module(<target> <file name> <definitions...>): a loopback module variant.
function(fw_fixture_module target file_name)
  add_library(${target} MODULE ${FW_TEST_DIR}/fixture_module.c)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_compile_definitions(${target} PRIVATE ${ARGN})
  icv_module_file(${target} "${file_name}" DIRECTORY ${FW_FIXTURE_DIR})
endfunction()

fw_fixture_module(fw_fixture_loopback "TEST%TEST")
fw_fixture_module(fw_fixture_noctl "TEST%NOCTL" FIXTURE_WITHOUT_ICONVCTL)
fw_fixture_module(fw_fixture_v2 "TEST%V2" FIXTURE_VERSION=2)
fw_fixture_module(fw_fixture_failopen "TEST%FAILOPEN" FIXTURE_OPEN_FAILS)
# Not a shared object at all.
file(MAKE_DIRECTORY ${FW_FIXTURE_DIR})
file(WRITE ${FW_FIXTURE_DIR}/TEST%JUNK.so "this is not a shared object\n")
add_custom_target(fw_fixtures DEPENDS fw_fixture_loopback fw_fixture_noctl fw_fixture_v2
                                      fw_fixture_failopen)

add_executable(fw_secure_env_helper ${FW_TEST_DIR}/secure_env_helper.c)
target_link_libraries(fw_secure_env_helper PRIVATE icv_framework_static)

add_library(fw_test_support STATIC ${FW_TEST_DIR}/subprocess.cpp)
target_include_directories(fw_test_support PUBLIC ${FW_TEST_DIR})

# fw_add_test(<name> <sources...>): a GoogleTest executable on the shared framework library.
function(fw_add_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE icv_framework fw_test_support ${CMAKE_DL_LIBS}
                                        GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    FW_FIXTURE_DIR="${FW_FIXTURE_DIR}"
    FW_MODULE_DIR="${ICV_BUILD_MODULE_DIR}"
    FW_PLUGIN_MODULE_DIR="$<TARGET_FILE_DIR:module_with_plugin>"
    FW_NO_PLUGIN_MODULE_DIR="$<TARGET_FILE_DIR:module_without_plugin>"
    FW_ICVCONV="$<TARGET_FILE:icvconv>"
    FW_SECURE_HELPER="$<TARGET_FILE:fw_secure_env_helper>"
    FW_DEFAULT_MODULE_DIR="${ICV_MODULE_DIR}"
    FW_SAMPLE="${PROJECT_SOURCE_DIR}/samples/taohuayuan_ji.ucs2be")
  add_dependencies(${name} fw_fixtures ucs2be_big5 module_with_plugin module_without_plugin icvconv
                           fw_secure_env_helper)
  icv_discover_tests(${name} LABELS framework)
endfunction()

fw_add_test(framework_api_test ${FW_TEST_DIR}/framework_api_test.cpp)
target_sources(fw_test_support PRIVATE ${FW_TEST_DIR}/sample_text.cpp)
target_link_libraries(fw_test_support PUBLIC icv_framework)
target_compile_definitions(fw_test_support PUBLIC FW_MODULE_DIR="${ICV_BUILD_MODULE_DIR}")
fw_add_test(framework_converter_test ${FW_TEST_DIR}/converter_test.cpp)
fw_add_test(framework_threads_test ${FW_TEST_DIR}/threads_test.cpp)
target_link_libraries(framework_threads_test PRIVATE Threads::Threads)
fw_add_test(framework_icvconv_test ${FW_TEST_DIR}/icvconv_test.cpp)
fw_add_test(framework_module_search_test ${FW_TEST_DIR}/module_search_test.cpp)
fw_add_test(framework_alias_files_test ${FW_TEST_DIR}/alias_files_test.cpp)
# icvconv and the converter over the variants' modules, read and written.
fw_add_test(framework_end_of_input_test ${FW_TEST_DIR}/end_of_input_test.cpp)
fw_add_test(framework_guess_test ${FW_TEST_DIR}/guess_test.cpp)
fw_add_test(framework_noncharacters_test ${FW_TEST_DIR}/noncharacters_test.cpp)
foreach(test IN ITEMS framework_end_of_input_test framework_guess_test
                      framework_noncharacters_test)
  add_dependencies(${test} utf8_big5 big5_utf8 utf8_cp950 cp950_utf8 utf8_big5hkscs
                   big5hkscs_utf8 big5_ucs2be cp950_ucs2be ucs2be_cp950 ucs2le_big5
                   ucs4le_big5)
endforeach()

# Install into a staging directory and build a user's project against it. An
# instrumented library needs the sanitizer runtime the consumer lacks: only
# in plain builds.
if(NOT ICV_SANITIZE)
  add_test(NAME framework_package_consumer
           COMMAND ${CMAKE_COMMAND}
                   -DBUILD_DIR=${PROJECT_BINARY_DIR}
                   -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/package_test
                   -DGENERATOR=${CMAKE_GENERATOR}
                   -DC_COMPILER=${CMAKE_C_COMPILER}
                   -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
                   -DSAMPLE=${PROJECT_SOURCE_DIR}/samples/taohuayuan_ji.ucs2be
                   -DLACKING=${PROJECT_SOURCE_DIR}/tests/fixtures/lacking.ucs2be
                   -P ${FW_TEST_DIR}/package_test.cmake)
  set_tests_properties(framework_package_consumer PROPERTIES LABELS framework TIMEOUT 600)
endif()

# `make deps`, against stand-ins for dpkg and apt-get: nothing is installed.
find_program(ICV_MAKE NAMES make)
find_program(ICV_BASH NAMES bash)
if(ICV_MAKE AND ICV_BASH)
  add_test(NAME make_deps
           COMMAND ${ICV_BASH} ${FW_TEST_DIR}/make_deps_test.sh ${PROJECT_SOURCE_DIR}
                   ${CMAKE_CURRENT_BINARY_DIR}/make_deps_test)
  set_tests_properties(make_deps PROPERTIES LABELS build TIMEOUT ${ICV_TEST_TIMEOUT})
endif()
