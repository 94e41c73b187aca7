# xt_add_host_plugin(<target> <output name> <entry function> [NO_EXPORT] SOURCES <files...> [LIBS <libraries...>])
# A plugin library the 青柚 host loads: <output name>.dll on Windows, lib<output name>.so on Linux, exporting only
# 初始化. On Windows the export's name is spelled in code page 936 (B3 F5 CA BC BB AF), undecorated, and bound to the
# stdcall function <entry function> (two arguments, 8 bytes) by a .def file written from the byte values; on Linux
# the source defines the UTF-8 symbol itself (XT_PLUGIN_EXPORT of platform/plugin_library.h does both). NO_EXPORT
# leaves the .def out, for a test's library that must lack the export.
function(xt_add_host_plugin target outputName entryFunction)
  cmake_parse_arguments(ARG "NO_EXPORT" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE xt_options ${ARG_LIBS})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${outputName} CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    if(NOT ARG_NO_EXPORT)
      string(ASCII 179 245 202 188 187 175 export_name)
      set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
      file(WRITE ${def} "LIBRARY ${outputName}.dll\nEXPORTS\n\"${export_name}\" = ${entryFunction}@8\n")
      target_sources(${target} PRIVATE ${def})
    endif()
    set_target_properties(${target} PROPERTIES PREFIX "")
  else()
    # The static libraries' symbols stay inside: a host that links the same libraries never shares the plugin's
    # copies or their state.
    target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  endif()
endfunction()
