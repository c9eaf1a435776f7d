# Installs the build into a staging directory and converts through the
# installed gconv module with GCONV_PATH naming its directory, as a user of
# the installed package would.
#   cmake -DBUILD_DIR=... -DBUILD_GCONV_DIR=... -DWORK_DIR=... -DGCONV_SUBDIR=...
#         -DSAMPLE=... -DPRELOAD=... -P install_test.cmake

file(REMOVE_RECURSE ${WORK_DIR})
set(stage ${WORK_DIR}/stage)
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${stage}
                        ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /icv
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${err}")
endif()

set(dir ${stage}/icv/${GCONV_SUBDIR})
foreach(file BIG5-ICV.so gconv-modules.d/BIG5-ICV.conf)
  if(NOT EXISTS ${dir}/${file})
    message(FATAL_ERROR "${dir}/${file} was not installed")
  endif()
endforeach()

# glibc's cache builder takes the installed configuration, as a package's
# install script runs it.
execute_process(COMMAND /usr/sbin/iconvconfig --nostdlib -o ${WORK_DIR}/gconv-modules.cache ${dir}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK_DIR}/gconv-modules.cache)
  message(FATAL_ERROR "iconvconfig refused the installed configuration (${rc}): ${err}")
endif()

# The bundled sample through the installed module and through the build
# tree's: the same bytes.
foreach(use installed build)
  if(use STREQUAL installed)
    set(path ${dir})
  else()
    set(path ${BUILD_GCONV_DIR})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env GCONV_PATH=${path} ${PRELOAD}
                          ASAN_OPTIONS=detect_leaks=0
                          /usr/bin/iconv -f UCS-2BE -t BIG5-ICV ${SAMPLE} -o ${WORK_DIR}/${use}.big5
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "iconv through the ${use} module failed (${rc}): ${err}")
  endif()
endforeach()
file(SIZE ${WORK_DIR}/installed.big5 size)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/installed.big5
                        ${WORK_DIR}/build.big5 RESULT_VARIABLE differ)
if(size EQUAL 0 OR NOT differ EQUAL 0)
  message(FATAL_ERROR "the installed module wrote ${size} bytes, unlike the build tree's")
endif()
