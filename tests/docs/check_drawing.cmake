# Renders SOURCE with dot into OUTPUT and fails when it differs from COMMITTED.
#   cmake -DDOT=... -DSOURCE=... -DCOMMITTED=... -DOUTPUT=... -P check_drawing.cmake
execute_process(COMMAND ${DOT} -Tsvg ${SOURCE} -o ${OUTPUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dot could not render ${SOURCE} (${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${COMMITTED}
                RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${COMMITTED} is not what dot makes of ${SOURCE}; regenerate it:\n"
                      "  dot -Tsvg ${SOURCE} -o ${COMMITTED}")
endif()
message(STATUS "${COMMITTED} is what dot makes of its source")
