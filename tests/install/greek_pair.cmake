# Installs the build into a staging prefix, builds the single-byte pair of
# tests/install/greek (UTF-8 -> ISO-8859-7) against that kit, installs it
# with its alias file beside the kit's modules, and converts through the
# staged icvconv by the aliases the file adds, with //TRANSLIT.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=...
#         -DCXX_COMPILER=... -P greek_pair.cmake

include(${CMAKE_CURRENT_LIST_DIR}/../scripts/run_checked.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/stage)
run_checked(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
set(build ${WORK_DIR}/greek)
run_checked(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/greek -B ${build} -G ${GENERATOR}
            -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${prefix})
run_checked(${CMAKE_COMMAND} --build ${build})
run_checked(${CMAKE_COMMAND} --install ${build})

# The staged icvconv finds the staged modules beside its libicv, whatever the
# environment names.
set(icvconv ${CMAKE_COMMAND} -E env --unset=ICV_MODULE_DIR ${prefix}/bin/icvconv)
# "Αβγ “x” — … é ‘" in UTF-8: ISO-8859-7 writes the Greek letters and ‘; the
# plug-in approximates “ ” — … (for every target) and é (BIG5's answer, ASCII).
string(HEX "Αβγ “x” — … é ‘" input_hex)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${input_hex}")
execute_process(COMMAND printf "${escaped}" OUTPUT_FILE ${WORK_DIR}/in.utf8)
# Each case: icvconv's options, the expected output as hex.
set(cases
  "-t:GREEK//TRANSLIT|c1e2e320227822202d202e2e2e206520a1"
  "-t:iso8859-7//translit|c1e2e320227822202d202e2e2e206520a1"
  "-t:Greek|c1e2e3203f783f203f203f203f20a1")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 options)
  list(GET parts 1 expected)
  string(REPLACE ":" ";" options "${options}")
  execute_process(COMMAND ${icvconv} -f UTF-8 ${options} -o ${WORK_DIR}/out ${WORK_DIR}/in.utf8
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  file(READ ${WORK_DIR}/out got HEX)
  if(NOT rc EQUAL 0 OR NOT got STREQUAL expected OR err MATCHES "plug-in")
    message(FATAL_ERROR "icvconv ${options}: exit ${rc}, ${got}, expected ${expected}\n${err}")
  endif()
  message(STATUS "icvconv ${options}: ${got}")
endforeach()
run_checked(${icvconv} --list)
if(NOT run_output MATCHES "\n  ISO-8859-7: GREEK, ISO8859-7\n")
  message(FATAL_ERROR "icvconv --list does not show the pair's aliases:\n${run_output}")
endif()
