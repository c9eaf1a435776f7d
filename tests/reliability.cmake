# Reliability: allocation failures, many threads at once, and regression
# tests reduced from what the fuzz harnesses (fuzz/) found. Both suites drive
# the static engine (plug-in absent) and a copy of the module whose plug-in is
# the one built here (plug-in present), loaded with dlopen.
set(RELIABILITY_DIR ${CMAKE_CURRENT_SOURCE_DIR}/reliability)
icv_add_module(reliability_module_translit "UCS-2BE%BIG5" "$<TARGET_FILE:cjkv_translit>")
set_target_properties(reliability_module_translit PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/reliability_module)
add_dependencies(reliability_module_translit cjkv_translit)

# icv_add_reliability_test(<name> <sources...>): a suite that may load the module copy.
function(icv_add_reliability_test name)
  icv_add_test(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/engine)
  target_compile_definitions(${name} PRIVATE
    RELIABILITY_MODULE_WITH_PLUGIN="$<TARGET_FILE:reliability_module_translit>")
  target_link_libraries(${name} PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
  add_dependencies(${name} reliability_module_translit)
endfunction()

icv_add_reliability_test(thread_test ${RELIABILITY_DIR}/thread_test.cpp)

# The allocator shim forwards to the next malloc in the search order, which a
# sanitizer linked statically into the executable (clang's) does not leave
# to forward to; GCC's sanitizers are shared libraries and keep it working.
# The ThreadSanitizer build is for the thread suite.
if(NOT (ICV_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang") AND
   NOT ICV_SANITIZE MATCHES "thread")
  icv_add_reliability_test(alloc_failure_test ${RELIABILITY_DIR}/alloc_failure_test.cpp
                                              ${RELIABILITY_DIR}/alloc_shim.cpp)
  # The shim runs before a sanitizer's runtime is set up: it must not be instrumented.
  set_source_files_properties(${RELIABILITY_DIR}/alloc_shim.cpp PROPERTIES
                              COMPILE_OPTIONS -fno-sanitize=all)
endif()

icv_add_test(regression_test ${RELIABILITY_DIR}/regression_test.cpp)
