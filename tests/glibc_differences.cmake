# The list in docs/module.md of differences from the host's glibc iconv is what
# tools/glibc_differences.py makes of the built module and glibc. The script
# loads the module into Python: not in sanitizer builds, whose module needs
# the runtime of an instrumented executable. Skipped where glibc has no BIG5.
find_package(Python3 3.11 COMPONENTS Interpreter)
if(Python3_FOUND AND NOT ICV_SANITIZE)
  add_test(NAME glibc_differences_check
           COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/glibc_differences.py
                   "${ICV_BUILD_MODULE_DIR}/UCS-2BE%BIG5.so" --check ${PROJECT_SOURCE_DIR}/docs/module.md)
  set_tests_properties(glibc_differences_check PROPERTIES SKIP_RETURN_CODE 2)
endif()
