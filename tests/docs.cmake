# The manual: every relative link of README.md and docs/ names a file that
# exists, and README.md reaches every page of docs/.
find_package(Python3 3.11 COMPONENTS Interpreter)
if(Python3_FOUND)
  add_test(NAME docs_links
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/docs/check_links.py
                   ${PROJECT_SOURCE_DIR})
endif()
