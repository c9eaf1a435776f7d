# cmake -DREADELF=<readelf> -DFILES=<file,file,...> -DALLOWED=<soname,...> -P needed_libraries.cmake
# Fails when one of FILES needs a shared library other than ALLOWED: loading
# it would then map and resolve that library too.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" files "${FILES}")
string(REPLACE "," ";" allowed "${ALLOWED}")
foreach(file IN LISTS files)
  execute_process(COMMAND ${READELF} -d ${file} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${READELF} failed on ${file}")
  endif()
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]]+\\]" entries "${listing}")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE ".*\\[([^]]+)\\]" "\\1" soname "${entry}")
    if(NOT soname IN_LIST allowed)
      message(FATAL_ERROR "${file} needs ${soname}")
    endif()
  endforeach()
endforeach()
