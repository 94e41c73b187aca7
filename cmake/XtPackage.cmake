# The SDK as a CMake package: what `cmake --install` puts into the prefix, and what find_package(xingtang 1.0 CONFIG)
# then gives (docs/sdk-package.md). Everything the package holds is a row of this table:
#
#   library  <name>  <target>  <folder>  the static library as xingtang::<name>, with the headers of <folder> (*.h and
#                                        *.inc, the platform backends' folders excepted) below include/xingtang, so
#                                        that "hostapi/host_api.h" is included as in this tree
#   program  <name>  <target>  -         the program in bin/, as the imported executable xingtang::<name>
#   cmake    -       <file>    -         a file of cmake/ beside the package's configuration
#   folder   -       <folder>  -         a folder of the source tree below share/xingtang, as it is
set(XT_PACKAGE_CONTENTS
  # kind   name           target or file              headers
  library  contract       xt_contract                 contract
  library  platform       xt_platform                 platform
  library  json           xt_json                     json
  library  http           xt_http                     http
  library  hostapi        xt_hostapi                  hostapi
  library  kit            xt_kit                      kit
  program  xingtang-host  xingtang-host               -
  cmake    -              XingtangPlugin.cmake        -
  cmake    -              toolchain-mingw-i686.cmake  -
  cmake    -              wine-run.sh                 -
  folder   -              templates/plugin            -
)

# Whether the installed xingtang-host has the conformance run `xingtang-host check <plugin>` (it has); a consumer reads it as
# xingtang_HOST_CHECK (the template adds its check test when it is true).
set(XT_PACKAGE_HOST_CHECK TRUE)

# xt_package_rows(<kind> <names variable> <targets variable> <folders variable>)
# The rows of one kind, as three lists of the same length.
function(xt_package_rows kind namesVariable targetsVariable foldersVariable)
  set(names)
  set(targets)
  set(folders)
  list(LENGTH XT_PACKAGE_CONTENTS length)
  math(EXPR last "${length} - 1")
  foreach(row RANGE 0 ${last} 4)
    math(EXPR nameAt "${row} + 1")
    math(EXPR targetAt "${row} + 2")
    math(EXPR folderAt "${row} + 3")
    list(GET XT_PACKAGE_CONTENTS ${row} rowKind)
    if(rowKind STREQUAL kind)
      list(GET XT_PACKAGE_CONTENTS ${nameAt} rowName)
      list(GET XT_PACKAGE_CONTENTS ${targetAt} rowTarget)
      list(GET XT_PACKAGE_CONTENTS ${folderAt} rowFolder)
      list(APPEND names ${rowName})
      list(APPEND targets ${rowTarget})
      list(APPEND folders ${rowFolder})
    endif()
  endforeach()
  set(${namesVariable} ${names} PARENT_SCOPE)
  set(${targetsVariable} ${targets} PARENT_SCOPE)
  set(${foldersVariable} ${folders} PARENT_SCOPE)
endfunction()

# xt_add_package()
# The install rules of every row, the package's configuration and version files, and the names xingtang::<name> in
# this build too, so that a project that adds this one as a subdirectory (or through FetchContent) uses the same
# names; such a project's find_package(xingtang) is answered by this build (through CMake's redirection folder).
function(xt_add_package)
  include(GNUInstallDirs)
  include(CMakePackageConfigHelpers)
  set(includeDir ${CMAKE_INSTALL_INCLUDEDIR}/xingtang)
  set(packageDir ${CMAKE_INSTALL_LIBDIR}/cmake/xingtang)

  # What a consumer of the installed libraries links with beyond the libraries: the sanitizers' runtimes when the
  # libraries were built with them, and on Windows the static C and C++ runtimes, as the project's own programs have.
  set(linkOptions)
  if(XT_SANITIZE)
    string(REPLACE ";" "," sanitizers "${XT_SANITIZE}")
    list(APPEND linkOptions -fsanitize=${sanitizers})
  endif()
  if(WIN32)
    list(APPEND linkOptions -static -static-libgcc -static-libstdc++)
  endif()

  xt_package_rows(library names targets folders)
  foreach(name target folder IN ZIP_LISTS names targets folders)
    if(NOT TARGET xingtang::${name})
      add_library(xingtang::${name} ALIAS ${target})
    endif()
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
    target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${includeDir}>)
    target_compile_features(${target} INTERFACE cxx_std_20)
    get_target_property(type ${target} TYPE)
    if(linkOptions AND NOT type STREQUAL "INTERFACE_LIBRARY")
      target_link_options(${target} INTERFACE "$<INSTALL_INTERFACE:${linkOptions}>")
    endif()
    install(TARGETS ${target} EXPORT xingtangTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/ DESTINATION ${includeDir}/${folder}
            FILES_MATCHING PATTERN "*.h" PATTERN "*.inc" PATTERN "win32" EXCLUDE PATTERN "posix" EXCLUDE)
  endforeach()

  xt_package_rows(program names targets folders)
  foreach(name target IN ZIP_LISTS names targets)
    if(NOT TARGET xingtang::${name})
      add_executable(xingtang::${name} ALIAS ${target})
    endif()
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
    install(TARGETS ${target} EXPORT xingtangTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endforeach()

  xt_package_rows(cmake names files folders)
  foreach(file IN LISTS files)
    if(file MATCHES "\\.sh$")
      install(PROGRAMS ${PROJECT_SOURCE_DIR}/cmake/${file} DESTINATION ${packageDir})
    else()
      install(FILES ${PROJECT_SOURCE_DIR}/cmake/${file} DESTINATION ${packageDir})
    endif()
  endforeach()

  xt_package_rows(folder names folders unused)
  foreach(folder IN LISTS folders)
    get_filename_component(parent ${folder} DIRECTORY)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder} DESTINATION ${CMAKE_INSTALL_DATADIR}/xingtang/${parent})
  endforeach()

  install(EXPORT xingtangTargets NAMESPACE xingtang:: DESTINATION ${packageDir})
  set(XT_PACKAGE_DEPENDS_ON_CURL FALSE)
  if(XT_BACKEND STREQUAL "posix")
    set(XT_PACKAGE_DEPENDS_ON_CURL TRUE)
  endif()
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/package)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/xingtangConfig.cmake.in ${generated}/xingtangConfig.cmake
                                INSTALL_DESTINATION ${packageDir})
  write_basic_package_version_file(${generated}/xingtangConfigVersion.cmake COMPATIBILITY SameMajorVersion)
  install(FILES ${generated}/xingtangConfig.cmake ${generated}/xingtangConfigVersion.cmake DESTINATION ${packageDir})

  if(NOT PROJECT_IS_TOP_LEVEL)
    # Inside another project the targets exist already. find_package(xingtang) looks first in CMake's redirection
    # folder: a configuration there (FetchContent's, or this one) answers it with this build, under the installed
    # package's version rule.
    set(redirects ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR})
    file(WRITE ${redirects}/xingtang-extra.cmake "set(xingtang_HOST_CHECK ${XT_PACKAGE_HOST_CHECK})\n")
    if(NOT EXISTS ${redirects}/xingtang-config.cmake AND NOT EXISTS ${redirects}/xingtangConfig.cmake)
      file(WRITE ${redirects}/xingtang-config.cmake
           "# The xingtang SDK of the build tree ${PROJECT_SOURCE_DIR}, whose targets exist already.\n"
           "include(\${CMAKE_CURRENT_LIST_DIR}/xingtang-extra.cmake)\n")
    endif()
    write_basic_package_version_file(${redirects}/xingtang-config-version.cmake COMPATIBILITY SameMajorVersion)
  endif()
endfunction()
