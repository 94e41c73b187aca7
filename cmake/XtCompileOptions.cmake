# Compiler flags shared by every target of the project: warnings, sanitizers, static runtime on Windows.

add_library(xt_options INTERFACE)
add_library(xingtang::options ALIAS xt_options)
target_compile_features(xt_options INTERFACE cxx_std_20)
target_include_directories(xt_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(xt_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wcast-align -Wformat=2 $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>
  $<$<BOOL:${XT_WERROR}>:-Werror>)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 reports -Wrestrict for ordinary std::string concatenation at -O2 and above (GCC bug 105329, a false
  # positive inside libstdc++'s char_traits), which -Werror would turn into failed builds.
  target_compile_options(xt_options INTERFACE -Wno-restrict)
endif()

if(XT_SANITIZE)
  string(REPLACE ";" "," xt_sanitizers "${XT_SANITIZE}")
  target_compile_options(xt_options INTERFACE -fsanitize=${xt_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(xt_options INTERFACE -fsanitize=${xt_sanitizers})
endif()

if(WIN32)
  # The DLL and every test program carry their C and C++ runtimes inside: nothing beyond the system's DLLs.
  target_link_options(xt_options INTERFACE -static -static-libgcc -static-libstdc++)
  # Wide-character Win32 calls only; an A call would read texts in Wine's ANSI code page 1252.
  target_compile_definitions(xt_options INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
endif()

# Helper for the library folders: one static library per folder, sources picked up from the folder and, for
# platform/, from its backend subfolder. DEPS are the libraries whose headers the library's own headers include
# (PUBLIC: whoever includes this one needs them too); PRIVATE_DEPS those only its sources include. The project's
# flags reach the library's users in this build only: the installed package gives its users what they need instead
# (cmake/XtPackage.cmake), and no warning flags.
function(xt_add_library name alias)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  add_library(${alias} ALIAS ${name})
  target_link_libraries(${name} PUBLIC $<BUILD_INTERFACE:xt_options> ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()
