# The kit's CMake functions, in the project's build and in the installed
# package (find_package(icv) includes this file).
#
# icv_add_pair_module(<target> FROM <name> TO <name> SOURCES <files...>
#                     [LIBRARIES <libs...>] [EXPORTS <symbols...>]
#                     [TRANSLIT_PATH <path>] [TRANSLIT_RELATIVE <path>]
#                     [DIRECTORY <dir>] [INSTALL_DESTINATION <dir>])
#
# Builds the conversion module <FROM>%<TO>.so from the pair's sources (one of
# which holds its ICV_PAIR_MODULE declaration) on the engine library
# (icv::engine), with what every module needs:
# - it exports the module entry points and the engine entry points, plus the
#   EXPORTS given, and nothing else (a version script);
# - it binds its calls to its own functions and its references to its own
#   data (-Bsymbolic), whatever else the process has loaded;
# - it needs only libc: no C++ runtime, libgcc linked in, every symbol bound
#   at load and read-only afterwards.
# TRANSLIT_PATH and TRANSLIT_RELATIVE say where the module loads the
# transliteration plug-in from (default: where the engine library was
# configured to find the installed one). DIRECTORY is where the build puts
# <FROM>%<TO>.so (default: beside the linked file); INSTALL_DESTINATION
# installs it there under that name.
include_guard(GLOBAL)

set(ICV_KIT_ENTRY_POINTS _icv_open _icv_open_attr _icv_iconv _icv_close _icv_iconvctl
    _icv_iconvstr _lib_version _generic_iconv_open _generic_iconv_close _generic_iconv)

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

# icv_loadable_link(<target> <version script>)
#
# How every shared object that a program loads at run time is linked: only
# the version script's symbols exported, calls and data references bound to
# its own definitions, all symbols bound at load and read-only afterwards,
# and no runtime library it does not use. libgcc's few helpers (a population
# count on the baseline) are linked in, so loading one maps no libstdc++, libm
# or libgcc_s. Without the sanitizers an undefined symbol fails the link; with
# them, their runtimes come from the loading executable.
function(icv_loadable_link target version_script)
  target_link_options(${target} PRIVATE -Wl,--version-script=${version_script} -Wl,-Bsymbolic
                      -Wl,-z,now -Wl,-z,relro -Wl,--as-needed -static-libgcc)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${version_script})
  if(NOT ICV_SANITIZE)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

function(icv_add_pair_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
    "FROM;TO;TRANSLIT_PATH;TRANSLIT_RELATIVE;DIRECTORY;INSTALL_DESTINATION"
    "SOURCES;LIBRARIES;EXPORTS")
  if(NOT arg_FROM OR NOT arg_TO OR NOT arg_SOURCES)
    message(FATAL_ERROR "icv_add_pair_module(${target}): FROM, TO and SOURCES are required")
  endif()
  add_library(${target} MODULE ${arg_SOURCES})
  if(arg_TRANSLIT_PATH)
    # The module's own copy of the plug-in's place stands in for the engine
    # library's.
    target_sources(${target} PRIVATE ${ICV_KIT_TRANSLIT_SOURCE})
    target_compile_definitions(${target} PRIVATE ICV_TRANSLIT_PATH="${arg_TRANSLIT_PATH}")
    if(arg_TRANSLIT_RELATIVE)
      target_compile_definitions(${target} PRIVATE
                                 ICV_TRANSLIT_RELATIVE="${arg_TRANSLIT_RELATIVE}")
    endif()
  endif()
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES} icv::engine)

  set(script "{\n  global:\n")
  foreach(symbol IN LISTS ICV_KIT_ENTRY_POINTS arg_EXPORTS)
    string(APPEND script "    ${symbol};\n")
  endforeach()
  string(APPEND script "  local:\n    *;\n};\n")
  set(map "${CMAKE_CURRENT_BINARY_DIR}/${target}.map")
  file(GENERATE OUTPUT "${map}" CONTENT "${script}")
  icv_loadable_link(${target} "${map}")

  set(file_args)
  foreach(kw DIRECTORY INSTALL_DESTINATION)
    if(arg_${kw})
      list(APPEND file_args ${kw} "${arg_${kw}}")
    endif()
  endforeach()
  icv_module_file(${target} "${arg_FROM}%${arg_TO}" ${file_args})
endfunction()
