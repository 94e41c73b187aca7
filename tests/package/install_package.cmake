# Installs the build tree BUILD into the prefix PREFIX, made afresh, so that nothing of an earlier install is left:
#   cmake -DBUILD=<build tree> -DPREFIX=<folder> -P install_package.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
