# xingtang_add_plugin(<name> SOURCES <files...> [ENTRY <function>] [OUTPUT_NAME <file name>] [NO_EXPORT])
#
# A plugin library for the 青柚 host: lib<file name>.so on Linux, and <file name>.dll with the SDK's toolchain file
# for 32-bit Windows (toolchain-mingw-i686.cmake). <file name> defaults to <name>. The library's one export is
# 初始化, which one of the sources defines with XT_PLUGIN_EXPORT(<function>, ...) of platform/plugin_library.h;
# <function> defaults to XtInitialise.
#
# On Windows the export's name is spelled in code page 936 (the bytes B3 F5 CA BC BB AF), undecorated, and bound to
# the stdcall <function> (two arguments, 8 bytes) by a .def file written from the byte values; the C and C++
# runtimes are linked in, so that the DLL is the one file a user copies. On Linux the symbol carries its UTF-8
# spelling and is the library's one dynamic symbol, so that the library really unloads when its host unloads it, as
# a DLL does. On both a build whose sources do not define the export fails at the link. NO_EXPORT leaves the export
# out, for a test of a host's refusal of a library without one.
#
# The target links xingtang::platform, which holds the export macro; link what else the plugin uses with
# target_link_libraries (xingtang::kit, which brings the host API, JSON and the contract; xingtang::http).
function(xingtang_add_plugin name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "NO_EXPORT" "ENTRY;OUTPUT_NAME" "SOURCES")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "xingtang_add_plugin(${name}): unknown arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "xingtang_add_plugin(${name}): no SOURCES")
  endif()
  if(NOT ARG_ENTRY)
    set(ARG_ENTRY XtInitialise)
  endif()
  if(NOT ARG_OUTPUT_NAME)
    set(ARG_OUTPUT_NAME ${name})
  endif()
  if(WIN32 AND NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
    message(FATAL_ERROR "xingtang_add_plugin(${name}): the host loads 32-bit DLLs only; configure with the "
                        "toolchain file toolchain-mingw-i686.cmake that the SDK installs beside its package files")
  endif()

  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE xingtang::platform)
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME} CXX_VISIBILITY_PRESET hidden
                                           VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    if(NOT ARG_NO_EXPORT)
      string(ASCII 179 245 202 188 187 175 export_name)
      set(def ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
      file(CONFIGURE OUTPUT ${def} @ONLY
           CONTENT "LIBRARY ${ARG_OUTPUT_NAME}.dll\nEXPORTS\n\"${export_name}\" = ${ARG_ENTRY}@8\n")
      target_sources(${name} PRIVATE ${def})
    endif()
    set_target_properties(${name} PROPERTIES PREFIX "")
    target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
  else()
    # A version script makes 初始化 the one dynamic symbol, as the .def file does for the DLL. Hidden visibility
    # alone leaves the standard library's template instantiations exported (its headers declare them visible), and
    # a unique symbol among them (a function's static in an inline template) keeps glibc from ever unloading the
    # library; nor does a host that links the same libraries share the plugin's copies or their state.
    set(exports ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports)
    if(ARG_NO_EXPORT)
      file(CONFIGURE OUTPUT ${exports} CONTENT "{\n  local: *;\n};\n" @ONLY)
    else()
      file(CONFIGURE OUTPUT ${exports} CONTENT "{\n  global: \"初始化\";\n  local: *;\n};\n" @ONLY)
      target_link_options(${name} PRIVATE LINKER:--require-defined=初始化)
    endif()
    target_link_options(${name} PRIVATE LINKER:--version-script=${exports})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${exports})
  endif()
endfunction()
