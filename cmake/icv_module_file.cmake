# icv_module_file(<target> <file name> [DIRECTORY <dir>] [INSTALL_DESTINATION <dir>])
#
# Gives a loadable module its file name, such as UCS-2BE%BIG5.so. GNU make
# reads a rule whose target holds a '%' as a pattern rule, so the target is
# linked under a name of its own and copied to <dir>/<file name>.so after each
# link, into DIRECTORY (default: beside the linked file); it installs under
# the same name. The target property ICV_MODULE_FILE holds the copy's path.
function(icv_module_file target file_name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "DIRECTORY;INSTALL_DESTINATION" "")
  if(NOT arg_DIRECTORY)
    set(arg_DIRECTORY "$<TARGET_FILE_DIR:${target}>")
  endif()
  string(REPLACE "%" "_" link_name "${file_name}")
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".so" OUTPUT_NAME "${link_name}"
                                             ICV_MODULE_FILE "${arg_DIRECTORY}/${file_name}.so")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "${arg_DIRECTORY}"
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:${target}>" "${arg_DIRECTORY}/${file_name}.so"
    VERBATIM)
  if(arg_INSTALL_DESTINATION)
    install(PROGRAMS "$<TARGET_FILE:${target}>" DESTINATION "${arg_INSTALL_DESTINATION}"
            RENAME "${file_name}.so")
  endif()
endfunction()
