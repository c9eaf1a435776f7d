# The manual pages render without a warning, by groff and by mandoc's lint,
# and icvconv(1) describes every option of icvconv --help.
find_program(GROFF groff)
find_program(MANDOC mandoc)
foreach(page IN LISTS ICV_MAN_PAGES)
  if(GROFF)
    add_test(NAME man_groff_${page}
             COMMAND ${GROFF} -man -ww -z ${ICV_MAN_DIR}/${page})
    set_tests_properties(man_groff_${page} PROPERTIES FAIL_REGULAR_EXPRESSION ".")
  endif()
  if(MANDOC)
    add_test(NAME man_lint_${page}
             COMMAND ${MANDOC} -T lint -W warning ${ICV_MAN_DIR}/${page})
  endif()
endforeach()
if(GROFF)
  add_test(NAME man_icvconv_options
           COMMAND ${CMAKE_COMMAND} -DICVCONV=$<TARGET_FILE:icvconv>
                   -DPAGE=${ICV_MAN_DIR}/icvconv.1 -DGROFF=${GROFF}
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/man/help_options.cmake)
endif()
