# Copies of the module loaded through the real dlopen, each looking for its
# transliteration plug-in somewhere else: present, absent, or without its entry.
add_library(icv_plugin_without_entry MODULE fixtures/plugin_without_entry.cpp)

function(icv_add_module_copy target dir translit_path)
  icv_add_module(${target} "UCS-2BE%BIG5" "${translit_path}" ${ARGN})
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY
                                             ${CMAKE_CURRENT_BINARY_DIR}/${dir})
endfunction()
icv_add_module_copy(module_with_plugin with_plugin $<TARGET_FILE:cjkv_translit>)
icv_add_module_copy(module_without_plugin without_plugin
                    ${CMAKE_CURRENT_BINARY_DIR}/no-such-dir/cjkv_translit.so.1)
icv_add_module_copy(module_plugin_without_entry plugin_without_entry
                    $<TARGET_FILE:icv_plugin_without_entry>)
# The test installs the plug-in here while it runs.
set(icv_late_plugin ${CMAKE_CURRENT_BINARY_DIR}/late_plugin/cjkv_translit.so.1)
icv_add_module_copy(module_plugin_installed_later plugin_installed_later ${icv_late_plugin})
# Built as an install is, with the plug-in's place beside it; its configured
# path names the build tree's plug-in, which stands for another install's.
icv_add_module_copy(module_of_own_install own_install $<TARGET_FILE:cjkv_translit>
                    PLUGIN_RELATIVE cjkv_translit.so.1)

add_executable(module_load_test engine/module_load_test.cpp)
target_link_libraries(module_load_test PRIVATE GTest::gtest GTest::gtest_main ${CMAKE_DL_LIBS})
# The test's counting dlopen and dlsym come first for the module copies too.
target_link_options(module_load_test PRIVATE -Wl,--export-dynamic-symbol=dlopen
                    -Wl,--export-dynamic-symbol=dlsym)
target_include_directories(module_load_test PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(module_load_test PRIVATE
  MODULE_WITH_PLUGIN="$<TARGET_FILE:module_with_plugin>"
  MODULE_WITHOUT_PLUGIN="$<TARGET_FILE:module_without_plugin>"
  MODULE_PLUGIN_WITHOUT_ENTRY="$<TARGET_FILE:module_plugin_without_entry>"
  MODULE_PLUGIN_INSTALLED_LATER="$<TARGET_FILE:module_plugin_installed_later>"
  MODULE_OF_OWN_INSTALL="$<TARGET_FILE:module_of_own_install>"
  LATE_PLUGIN="${icv_late_plugin}"
  PLUGIN_WITHOUT_ENTRY="$<TARGET_FILE:icv_plugin_without_entry>"
  PLUGIN="$<TARGET_FILE:cjkv_translit>")
add_dependencies(module_load_test module_with_plugin module_without_plugin
                 module_plugin_without_entry module_plugin_installed_later module_of_own_install
                 cjkv_translit icv_plugin_without_entry)
icv_discover_tests(module_load_test)

# What a program loads: the modules, the gconv module and the plug-in need
# nothing but the C library (no C++ runtime, libm or libgcc_s to map and
# resolve at each load). The sanitizers' builds link their runtimes.
if(NOT ICV_SANITIZE)
  add_test(NAME loadable_objects_need_only_libc
           COMMAND ${CMAKE_COMMAND} -DREADELF=${CMAKE_READELF}
                   "-DFILES=$<TARGET_FILE:ucs2be_big5>,$<TARGET_FILE:big5_ucs2be>,$<TARGET_FILE:big5_icv_gconv>,$<TARGET_FILE:cjkv_translit>"
                   -DALLOWED=libc.so.6
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/scripts/needed_libraries.cmake)
endif()

# Two modules in one process, the first loaded into the global scope, then the
# other order, then beside a program that defines the modules' names itself:
# each converts as it does alone.
add_executable(binding_probe engine/binding_probe.cpp)
add_executable(binding_probe_decoy engine/binding_probe.cpp)
target_compile_definitions(binding_probe_decoy PRIVATE BINDING_DECOY)
set_target_properties(binding_probe_decoy PROPERTIES ENABLE_EXPORTS ON CXX_VISIBILITY_PRESET default)
foreach(probe binding_probe binding_probe_decoy)
  target_include_directories(${probe} PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(${probe} PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(${probe} ucs2be_big5 big5_ucs2be)
endforeach()
foreach(case "global;forward" "global;decode" "local;forward")
  list(GET case 0 scope)
  list(GET case 1 first)
  foreach(probe binding_probe binding_probe_decoy)
    add_test(NAME ${probe}_${scope}_${first}_first
             COMMAND ${probe} ${scope} "${ICV_BUILD_MODULE_DIR}/UCS-2BE%BIG5.so"
                     "${ICV_BUILD_MODULE_DIR}/BIG5%UCS-2BE.so" ${first})
  endforeach()
endforeach()
