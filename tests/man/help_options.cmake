# Every option that `icvconv --help` lists is described in icvconv(1): the
# rendered page names each of them.
#   cmake -DICVCONV=... -DPAGE=... -DGROFF=... -P help_options.cmake
execute_process(COMMAND ${ICVCONV} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "icvconv --help failed (${rc})")
endif()
execute_process(COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-o -P-u ${PAGE}
                OUTPUT_VARIABLE page RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "groff could not render ${PAGE} (${rc})")
endif()
# Options are the names at the start of the help's option lines:
# "  -f, --from-code=NAME ..." and "      --illegal=POLICY ...".
string(REGEX MATCHALL "\n +-[-a-zA-Z0-9, ]*[-a-zA-Z0-9]" lines "\n${help}")
set(options "")
foreach(line IN LISTS lines)
  string(REGEX MATCHALL "--?[a-zA-Z0-9][-a-zA-Z0-9]*" names "${line}")
  list(APPEND options ${names})
endforeach()
list(REMOVE_DUPLICATES options)
list(LENGTH options count)
if(count LESS 2)
  message(FATAL_ERROR "found no options in icvconv --help:\n${help}")
endif()
string(REGEX REPLACE "[\n ]+" " " page " ${page} ")
set(missing "")
foreach(option IN LISTS options)
  # A word of its own: not inside another option's name.
  string(REGEX MATCH "[ ,([]${option}[] ,.=;:)]" found "${page}")
  if(NOT found)
    list(APPEND missing ${option})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "icvconv(1) does not describe these options of icvconv --help: ${missing}")
endif()
message(STATUS "icvconv(1) describes the ${count} options of icvconv --help: ${options}")
