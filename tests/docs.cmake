# The manual: every relative link of README.md and docs/ names a file that
# exists, and README.md reaches every page of docs/.
find_package(Python3 3.11 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME docs_links
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/docs/check_links.py
                   ${PROJECT_SOURCE_DIR})
endif()

# The engine page's drawing: the committed SVG is what graphviz's dot makes of
# its committed source (regenerate: dot -Tsvg docs/images/character-path.dot
# -o docs/images/character-path.svg).
find_program(DOT dot)
if(DOT)
  add_test(NAME docs_drawing
           COMMAND ${CMAKE_COMMAND} -DDOT=${DOT}
                   -DSOURCE=${PROJECT_SOURCE_DIR}/docs/images/character-path.dot
                   -DCOMMITTED=${PROJECT_SOURCE_DIR}/docs/images/character-path.svg
                   -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/character-path.svg
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/docs/check_drawing.cmake)
endif()
