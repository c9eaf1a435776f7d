# Builds the pair of examples/latin1 against an installed kit with
# find_package(icv), installs its module beside the kit's, and converts
# through the installed icvconv --module-dir with every policy, then switches
# transliteration on after the open through libicv.
#   cmake -DPREFIX=<installed kit> -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=...
#         -DCXX_COMPILER=... -DC_COMPILER=... [-DBUILD_DIR=<build to stage first>]
#         -P latin1_example.cmake
# With BUILD_DIR, the build is first installed into WORK_DIR/stage, which
# then stands for PREFIX.

include(${CMAKE_CURRENT_LIST_DIR}/../scripts/run_checked.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
if(BUILD_DIR)
  set(PREFIX ${WORK_DIR}/stage)
  run_checked(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
endif()

set(build ${WORK_DIR}/latin1)
run_checked(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/latin1 -B ${build} -G ${GENERATOR}
            -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
            -DCMAKE_PREFIX_PATH=${PREFIX})
run_checked(${CMAKE_COMMAND} --build ${build})
run_checked(${CMAKE_COMMAND} --install ${build})
# The same module by hand, as the pkg-config file says, exports the same.
set(hand ${WORK_DIR}/by-hand)
file(MAKE_DIRECTORY ${hand})
set(pc ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${PREFIX}/lib/pkgconfig pkg-config)
foreach(query cflags libs entry_points module_ldflags)
  if(query MATCHES "_")
    run_checked(${pc} --variable=${query} icv-engine)
  else()
    run_checked(${pc} --${query} icv-engine)
  endif()
  string(STRIP "${run_output}" ${query})
  separate_arguments(${query} UNIX_COMMAND "${${query}}")
endforeach()
list(JOIN entry_points "; " exports)
file(WRITE ${hand}/module.map "{ global: ${exports}; local: *; };\n")
set(example ${SOURCE_DIR}/examples/latin1)
# The entry points icv_pair makes, written out.
file(WRITE ${hand}/entry.cpp "#include \"latin1_table.h\"
#include <icv/encodings/UCS-2.h>
#include <icv/kit.h>
#include <icv/single_byte.h>

using ucs2be_latin1 = icv::pair<ucs2be_reader, icv::single_byte<latin1_table>::writer>;
ICV_PAIR_MODULE(ucs2be_latin1)
")
run_checked(${CXX_COMPILER} -std=c++20 -fPIC -fvisibility=hidden -fno-exceptions -fno-rtti
            ${cflags} -I${example} -shared -o "${hand}/UCS-2BE%ISO-8859-1.so" ${hand}/entry.cpp
            ${libs} ${module_ldflags} -Wl,--version-script=${hand}/module.map)
run_checked(nm -D --defined-only "${hand}/UCS-2BE%ISO-8859-1.so")
string(REGEX MATCHALL "[A-Za-z_]+\n" by_hand "${run_output}")
list(LENGTH by_hand count)
if(NOT count EQUAL 10)
  message(FATAL_ERROR "the module built by hand exports otherwise:\n${run_output}")
endif()

file(GLOB_RECURSE module "${PREFIX}/*/UCS-2BE%ISO-8859-1.so")
if(NOT module)
  message(FATAL_ERROR "the example's module was not installed under ${PREFIX}")
endif()
get_filename_component(module_dir "${module}" DIRECTORY)
file(GLOB_RECURSE icvconv "${PREFIX}/bin/icvconv")

# Each case: the UCS-2BE input as hex, icvconv's options, the expected output as hex.
# "Aé€中B", "A" + a lone surrogate + "B", and "xNI--41y".
set(text 0041 00e9 20ac 4e2d 0042)
set(illegal 0041 d800 0042)
set(escape 0078 004e 0049 002d 002d 0034 0031 0079)
set(cases
  "text|-t:ISO-8859-1|41e93f3f42"
  "text|-t:ISO-8859-1:--non-identical=discard|41e942"
  "text|-t:ISO-8859-1:--non-identical=hex|41e94e492d2d32304e492d2d41434e492d2d34454e492d2d324442"
  "illegal|-t:ISO-8859-1:--illegal=hex|41494c2d2d4438494c2d2d303042"
  "illegal|-t:ISO-8859-1:--illegal=subst|413f42"
  "escape|-t:ISO-8859-1:--restore-hex=non-identical|784179"
  "text|-t:ISO-8859-1//TRANSLIT|41e94555523f42")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 input)
  list(GET parts 1 options)
  list(GET parts 2 expected)
  string(REPLACE ":" ";" options "${options}")
  list(JOIN ${input} "" input_hex)
  set(in_file ${WORK_DIR}/${input}.ucs2be)
  # A CMake string holds no NUL byte: printf writes the file.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${input_hex}")
  execute_process(COMMAND printf "${escaped}" OUTPUT_FILE ${in_file})
  run_checked(${icvconv} --module-dir ${module_dir} -f UCS-2BE ${options} -o ${WORK_DIR}/out
              ${in_file})
  file(READ ${WORK_DIR}/out got HEX)
  if(NOT got STREQUAL expected)
    message(FATAL_ERROR "icvconv ${options} on ${input}: ${got}, expected ${expected}")
  endif()
  message(STATUS "icvconv ${options} on ${input}: ${got}")
endforeach()

run_checked(${build}/translit_after_open ${module_dir})
string(HEX "${run_output}" got)
if(NOT got STREQUAL "4145555242")
  message(FATAL_ERROR "REQ_SET_TRANSLIT after the open: ${got}, expected 4145555242")
endif()
message(STATUS "REQ_SET_TRANSLIT after the open: ${got}")
