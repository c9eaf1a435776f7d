# The kit's CMake functions, in the project's build and in the installed
# package (find_package(icv) includes this file).
#
# icv_add_pair_module(<target> FROM <name> TO <name> SOURCES <files...>
#                     [LIBRARIES <libs...>] [EXPORTS <symbols...>]
#                     [TRANSLIT_PATH <path>] [TRANSLIT_RELATIVE <path>]
#                     [DIRECTORY <dir>] [INSTALL_DESTINATION <dir>])
#
# (A pair of two codecs is one line, icv_pair below; this is the function
# under it, for a pair whose sources are its own.)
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

# Without a build type a module would be built unoptimised, several times
# slower than it should run: the kit's modules build optimised unless the
# project says otherwise.
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
  message(STATUS "icv: no build type given, the pair modules build as Release")
endif()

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
  # What it exports is taken from the static libraries even where no call
  # of the module's own reaches it (a table for its callers).
  foreach(symbol IN LISTS arg_EXPORTS)
    target_link_options(${target} PRIVATE "LINKER:--undefined=${symbol}")
  endforeach()

  set(file_args)
  foreach(kw DIRECTORY INSTALL_DESTINATION)
    if(arg_${kw})
      list(APPEND file_args ${kw} "${arg_${kw}}")
    endif()
  endforeach()
  icv_module_file(${target} "${arg_FROM}%${arg_TO}" ${file_args})
endfunction()

# icv_codec(<name> ID <id> HEADER <header> [READER <type>] [WRITER <type>]
#           [READER_EXPORTS <symbols...>] [WRITER_EXPORTS <symbols...>]
#           [SOURCES <files...>] [LIBRARIES <libs...>])
#
# Declares the codec of the charset <name> (as a module's file name has it,
# such as UCS-2BE or BIG5): the static library icv_codec_<name> of its
# sources (its descriptor, tables and kernels), linking LIBRARIES. HEADER
# declares READER, the type a pair reading <name> uses, and WRITER, the one a
# pair writing it uses (icv/kit.h); a module reading <name> exports
# READER_EXPORTS, one writing it WRITER_EXPORTS. ID names it in the pairs'
# targets (<from id>_<to id>).
function(icv_codec name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ID;HEADER;READER;WRITER"
                        "READER_EXPORTS;WRITER_EXPORTS;SOURCES;LIBRARIES")
  if(NOT arg_ID OR NOT arg_HEADER OR (NOT arg_READER AND NOT arg_WRITER))
    message(FATAL_ERROR "icv_codec(${name}): ID, HEADER and READER or WRITER are required")
  endif()
  set(target icv_codec_${name})
  if(arg_SOURCES)
    add_library(${target} STATIC ${arg_SOURCES})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(${target} PUBLIC ${arg_LIBRARIES})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${arg_LIBRARIES})
  endif()
  set_target_properties(${target} PROPERTIES
    ICV_CODEC_ID "${arg_ID}" ICV_CODEC_HEADER "${arg_HEADER}"
    ICV_CODEC_READER "${arg_READER}" ICV_CODEC_WRITER "${arg_WRITER}"
    ICV_CODEC_READER_EXPORTS "${arg_READER_EXPORTS}"
    ICV_CODEC_WRITER_EXPORTS "${arg_WRITER_EXPORTS}"
    EXPORT_PROPERTIES "ICV_CODEC_ID;ICV_CODEC_HEADER;ICV_CODEC_READER;ICV_CODEC_WRITER;ICV_CODEC_READER_EXPORTS;ICV_CODEC_WRITER_EXPORTS")
endfunction()

# icv_single_byte_codec(<name> ID <id> TABLE <header> [VARIABLE <table>])
#
# The codec of a single-byte charset made from its table alone
# (icv/single_byte.h): <header> defines the constexpr array <table> (default
# <id>_table) of the Unicode values of the bytes 0x80-0xFF (128 entries) or of
# every byte (256). A pair then names it like any codec:
#     icv_single_byte_codec(ISO-8859-7 ID greek TABLE greek_table.h)
#     icv_pair(UTF-8 ISO-8859-7)
# A module exports none of its symbols.
function(icv_single_byte_codec name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ID;TABLE;VARIABLE" "")
  if(NOT arg_ID OR NOT arg_TABLE)
    message(FATAL_ERROR "icv_single_byte_codec(${name}): ID and TABLE are required")
  endif()
  if(NOT arg_VARIABLE)
    set(arg_VARIABLE ${arg_ID}_table)
  endif()
  cmake_path(ABSOLUTE_PATH arg_TABLE OUTPUT_VARIABLE table)
  set(header "${CMAKE_CURRENT_BINARY_DIR}/icv_codec_${name}/${arg_ID}_codec.h")
  file(GENERATE OUTPUT "${header}" CONTENT
"// The codec ${name}: its table as a single-byte codec (made by
// icv_single_byte_codec).
#include \"${table}\"
#include <icv/single_byte.h>

using ${arg_ID}_codec = icv::single_byte<${arg_VARIABLE}>;
")
  icv_codec(${name} ID ${arg_ID} HEADER "${header}" READER ${arg_ID}_codec::reader
            WRITER ${arg_ID}_codec::writer)
endfunction()

# The codec library of charset <name>: this project's, or the installed kit's.
function(icv_codec_target var name)
  foreach(candidate icv_codec_${name} icv::codec_${name})
    if(TARGET ${candidate})
      set(${var} ${candidate} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "icv: no codec ${name} (declare it with icv_codec)")
endfunction()

# icv_pair(<FROM> <TO> [EXPORTS <symbols...>] [TARGET <target>]
#          [TRANSLIT_PATH <path>] [TRANSLIT_RELATIVE <path>]
#          [DIRECTORY <dir>] [INSTALL_DESTINATION <dir>])
#
# The module <FROM>%<TO>.so on the reader of codec <FROM> and the writer of
# codec <TO>: the declaration makes its entry points. Its target is
# <from id>_<to id> unless TARGET names one; it exports what the two codecs
# export in their roles, plus EXPORTS. Each setting left out takes the
# default the including project set in a variable:
#   ICV_PAIR_DIRECTORY, ICV_PAIR_INSTALL_DESTINATION, ICV_PAIR_TRANSLIT_PATH,
#   ICV_PAIR_TRANSLIT_RELATIVE    where the module goes and finds the plug-in
#   ICV_PAIR_LIBRARIES            what every pair links besides its codecs
#   ICV_PAIR_HEADER, ICV_PAIR_TEMPLATE
#                                 the header and the template that make the
#                                 pair's type of its reader and writer
#                                 (default icv/kit.h and icv::pair)
# A copy of a pair declared before (a TARGET of its own) has that pair's
# EXPORTS too.
function(icv_pair from to)
  cmake_parse_arguments(PARSE_ARGV 2 arg ""
    "TARGET;TRANSLIT_PATH;TRANSLIT_RELATIVE;DIRECTORY;INSTALL_DESTINATION" "EXPORTS")
  icv_codec_target(from_lib ${from})
  icv_codec_target(to_lib ${to})
  get_target_property(from_id ${from_lib} ICV_CODEC_ID)
  get_target_property(to_id ${to_lib} ICV_CODEC_ID)
  get_target_property(from_header ${from_lib} ICV_CODEC_HEADER)
  get_target_property(to_header ${to_lib} ICV_CODEC_HEADER)
  get_target_property(reader ${from_lib} ICV_CODEC_READER)
  get_target_property(writer ${to_lib} ICV_CODEC_WRITER)
  get_target_property(reader_exports ${from_lib} ICV_CODEC_READER_EXPORTS)
  get_target_property(writer_exports ${to_lib} ICV_CODEC_WRITER_EXPORTS)
  if(NOT reader OR NOT writer)
    message(FATAL_ERROR "icv_pair(${from} ${to}): ${from} reads and ${to} writes, both needed")
  endif()
  set(pair_key "ICV_PAIR_EXPORTS_${from}%${to}")
  if(arg_EXPORTS)
    set_property(GLOBAL PROPERTY ${pair_key} "${arg_EXPORTS}")
  else()
    get_property(arg_EXPORTS GLOBAL PROPERTY ${pair_key})
  endif()
  set(target ${from_id}_${to_id})
  if(arg_TARGET)
    set(target ${arg_TARGET})
  endif()
  # Built against the installed kit, a module lies in its build directory
  # and installs beside the kit's own modules.
  if(NOT DEFINED ICV_PAIR_DIRECTORY)
    set(ICV_PAIR_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(NOT DEFINED ICV_PAIR_INSTALL_DESTINATION AND DEFINED icv_MODULE_DIR)
    set(ICV_PAIR_INSTALL_DESTINATION "${icv_MODULE_DIR}")
  endif()
  foreach(setting DIRECTORY INSTALL_DESTINATION TRANSLIT_PATH TRANSLIT_RELATIVE)
    if(NOT DEFINED arg_${setting})
      set(arg_${setting} "${ICV_PAIR_${setting}}")
    endif()
  endforeach()
  set(header "${ICV_PAIR_HEADER}")
  if(NOT header)
    set(header icv/kit.h)
  endif()
  set(template "${ICV_PAIR_TEMPLATE}")
  if(NOT template)
    set(template icv::pair)
  endif()

  set(entry "${CMAKE_CURRENT_BINARY_DIR}/${target}_entry.cpp")
  file(GENERATE OUTPUT "${entry}" CONTENT
"// The module ${from}%${to}.so: its entry points on the pair of its codecs
// (made by icv_pair).
#include \"${from_header}\"
#include \"${to_header}\"
#include \"${header}\"

using icv_module_pair = ${template}<${reader}, ${writer}>;
ICV_PAIR_MODULE(icv_module_pair)
")
  set(args)
  foreach(kw TRANSLIT_PATH TRANSLIT_RELATIVE DIRECTORY INSTALL_DESTINATION)
    if(arg_${kw})
      list(APPEND args ${kw} "${arg_${kw}}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES reader_exports)
  set(exports ${reader_exports} ${writer_exports} ${arg_EXPORTS})
  list(REMOVE_DUPLICATES exports)
  icv_add_pair_module(${target} FROM ${from} TO ${to} SOURCES "${entry}"
    LIBRARIES ${from_lib} ${to_lib} ${ICV_PAIR_LIBRARIES} EXPORTS ${exports} ${args})
endfunction()
