# Installs the build into a staging directory and builds and runs the user
# project in tests/package_consumer against it, once through find_package and
# once through pkg-config; then runs the installed icvconv.
# The README's line for building a C program by hand against the moved install,
# through pkg-config, makes a program that runs without LD_LIBRARY_PATH.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=...
#         -DC_COMPILER=... -DCXX_COMPILER=... -DSAMPLE=... -DLACKING=...
#         -P package_test.cmake

include(${CMAKE_CURRENT_LIST_DIR}/../scripts/run_checked.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
# Installed under a prefix other than the configured one, then moved: what
# finds its files relative to its own place must still find them. DESTDIR
# keeps every file, even one with an absolute destination, in the stage.
set(stage ${WORK_DIR}/stage)
run_checked(${CMAKE_COMMAND} -E env DESTDIR=${stage}
            ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /icv)
file(GLOB outside RELATIVE ${stage} ${stage}/*)
if(NOT outside STREQUAL "icv")
  message(FATAL_ERROR "files installed outside the prefix: ${outside}")
endif()
set(prefix ${stage}/moved)
file(RENAME ${stage}/icv ${prefix})

set(expected "aee7aae1\n")
foreach(mode find_package pkg-config)
  if(mode STREQUAL pkg-config)
    set(use_pkg_config ON)
  else()
    set(use_pkg_config OFF)
  endif()
  set(build ${WORK_DIR}/consumer-${mode})
  run_checked(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig
              ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/package_consumer -B ${build}
              -G ${GENERATOR} -DCMAKE_C_COMPILER=${C_COMPILER}
              -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${prefix}
              -DUSE_PKG_CONFIG=${use_pkg_config})
  run_checked(${CMAKE_COMMAND} --build ${build})
  foreach(program consumer_cpp consumer_c)
    run_checked(${build}/${program})
    if(NOT run_output STREQUAL expected)
      message(FATAL_ERROR "${mode} ${program} printed '${run_output}', expected '${expected}'")
    endif()
  endforeach()
  message(STATUS "${mode}: consumer_cpp and consumer_c converted through the installed package")
endforeach()

run_checked(${CMAKE_COMMAND} -E env --unset=ICV_MODULE_DIR LC_ALL=C ${prefix}/bin/icvconv ${SAMPLE})
string(LENGTH "${run_output}" length)
message(STATUS "installed icvconv converted the sample to ${length} bytes")

# Both modules are installed, and the installed icvconv reads the BIG5 of the
# sample, written with escapes, back into the sample byte for byte.
foreach(module "UCS-2BE%BIG5.so" "BIG5%UCS-2BE.so")
  file(GLOB_RECURSE found "${prefix}/*/${module}")
  if(NOT found)
    message(FATAL_ERROR "${module} is not installed under ${prefix}")
  endif()
endforeach()
run_checked(${CMAKE_COMMAND} -E env --unset=ICV_MODULE_DIR LC_ALL=C ${prefix}/bin/icvconv -s
            --illegal=hex --non-identical=hex -o ${WORK_DIR}/sample.big5 ${SAMPLE})
run_checked(${CMAKE_COMMAND} -E env --unset=ICV_MODULE_DIR LC_ALL=C ${prefix}/bin/icvconv -f BIG5
            -t UCS-2BE --restore-hex=all -o ${WORK_DIR}/sample.back ${WORK_DIR}/sample.big5)
run_checked(${CMAKE_COMMAND} -E compare_files ${SAMPLE} ${WORK_DIR}/sample.back)
message(STATUS "installed icvconv read the sample's BIG5 back byte for byte")

# The moved tree finds its module and the module its plug-in, with no
# environment and no --module-dir.
foreach(translit "--non-identical=translit" "-tBIG5//TRANSLIT")
  run_checked(${CMAKE_COMMAND} -E env --unset=ICV_MODULE_DIR LC_ALL=C
              ${prefix}/bin/icvconv ${translit} ${LACKING})
  if(NOT run_output STREQUAL "eAEUR")
    message(FATAL_ERROR "moved icvconv ${translit} wrote '${run_output}', expected 'eAEUR'")
  endif()
endforeach()
message(STATUS "moved icvconv transliterated through the moved plug-in")

# The README's line for a program built by hand: found in the README, run as
# it stands with app.c, its program runs with no library path set.
file(STRINGS ${SOURCE_DIR}/README.md readme_lines REGEX "^ +cc app\\.c .*pkg-config --cflags --libs icv")
list(LENGTH readme_lines found)
if(NOT found EQUAL 1)
  message(FATAL_ERROR "README.md has no (or more than one) line 'cc app.c $(pkg-config ...)'")
endif()
string(STRIP "${readme_lines}" by_hand)
file(MAKE_DIRECTORY ${WORK_DIR}/by-hand)
file(WRITE ${WORK_DIR}/by-hand/app.c [=[
#include <stdio.h>
#include <icv/framework.h>
int main(void) {
    icv_t cd = icv_open("big5", "ucs-2be");
    if (cd == ICV_OPEN_FAILED) {
        fprintf(stderr, "app: %s\n", icv_open_error());
        return 1;
    }
    char in[] = {0x4E, 0x2D}, out[4], *from = in, *to = out;
    size_t left = sizeof in, room = sizeof out;
    size_t r = icv_iconv(cd, &from, &left, &to, &room);
    printf("%zu %02x%02x\n", r, (unsigned char)out[0], (unsigned char)out[1]);
    return icv_close(cd);
}
]=])
execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig
                        sh -c "${by_hand}"
                WORKING_DIRECTORY ${WORK_DIR}/by-hand RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the README's line failed (${rc}): ${by_hand}\n${err}")
endif()
run_checked(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=ICV_MODULE_DIR
            ${WORK_DIR}/by-hand/a.out)
if(NOT run_output STREQUAL "0 a4a4\n")
  message(FATAL_ERROR "the program built by the README's line printed '${run_output}'")
endif()
message(STATUS "the README's line built a program that runs against the moved install")
