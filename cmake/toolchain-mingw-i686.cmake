# Cross build for the product: 32-bit Windows (i686), mingw-w64 with the POSIX thread model (std::thread in tests).
# The SDK installs this file beside its package files: a plugin's project configured with it builds the 32-bit DLL
# the host loads, and finds the package this file was installed with.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Installed as <prefix>/lib/cmake/xingtang/toolchain-mingw-i686.cmake: that prefix is searched for packages.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/xingtangConfig.cmake)
  get_filename_component(xt_toolchain_package_prefix ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
  list(APPEND CMAKE_PREFIX_PATH ${xt_toolchain_package_prefix})
endif()

# Test programs run under Wine, by default in a prefix that belongs to the build tree, so that runs never touch
# ~/.wine; XT_WINE_PREFIX names another (one whose wineserver already runs starts programs sooner).
if(NOT DEFINED XT_WINE_PREFIX)
  set(XT_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${XT_WINE_PREFIX})
