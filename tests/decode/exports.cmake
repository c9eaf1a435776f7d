# cmake -DNM=<nm> -DMODULE=<file> -DEXPECTED=<name,name,...> -P exports.cmake
# Fails unless the module's defined dynamic symbols are exactly EXPECTED.
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${MODULE}
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE " .*" "" name "${line}")
  list(APPEND names ${name})
endforeach()
string(REPLACE "," ";" expected "${EXPECTED}")
list(SORT names)
list(SORT expected)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "${MODULE} exports\n  ${names}\nexpected\n  ${expected}")
endif()
