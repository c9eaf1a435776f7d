# Configures the project for a few install prefixes and checks where the
# module is told to look for its plug-in and modules, as configure prints it.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -P configure_test.cmake

# For /usr the plug-in's path is the documented /usr/lib/iconv/cjkv_translit.so.1;
# the modules go to the library directory, which may be a multiarch one.
foreach(prefix /usr /opt/icv)
  set(plugin ${prefix}/lib/iconv/cjkv_translit.so.1)
  set(build ${WORK_DIR}/configure${prefix})
  file(REMOVE_RECURSE ${build})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR}
                          -DCMAKE_INSTALL_PREFIX=${prefix} -DICV_BUILD_TESTS=OFF
                          -DICV_BUILD_BENCH=OFF
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configure for ${prefix} failed:\n${out}\n${err}")
  endif()
  if(NOT out MATCHES "the module loads the transliteration plug-in from ${plugin}[ \n]")
    message(FATAL_ERROR "prefix ${prefix}: expected the plug-in at ${plugin}:\n${out}")
  endif()
  if(NOT out MATCHES "the framework looks for modules in ${prefix}/lib[^ \n]*/iconv[ \n]")
    message(FATAL_ERROR "prefix ${prefix}: expected modules under ${prefix}/lib:\n${out}")
  endif()
  # Changing the prefix of a configured tree moves both along.
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build}
                          -DCMAKE_INSTALL_PREFIX=${prefix}/again
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT out MATCHES "plug-in from ${prefix}/again/lib/iconv/cjkv_translit.so.1")
    message(FATAL_ERROR "prefix ${prefix}/again: the plug-in path stayed behind:\n${out}\n${err}")
  endif()
  file(REMOVE_RECURSE ${build})
endforeach()
