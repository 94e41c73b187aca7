# The layers of the system, bottom first, and what each may include: a folder sees its own headers and those of the
# folders listed for it, never one above it. The README's layout draws the same picture.
#
#   contract/   the host contract, plain C; includes nothing of the project
#   platform/   the only layer that touches an operating system
#   json/       the JSON library
#   http/       WebRequest, cookies, text routines
#   hostapi/    the typed host API binding
#   kit/        the plugin kit: information builder, callbacks, event views, command router, texts, log
#   bot/        星糖's behaviour
#   plugin/     the DLL's entry, registration, the ErrorReporter
#   host/       the substitute host: the contract, and the platform layer for files, libraries, paths and UTF-8
#   examples/   plugins built on the SDK and the kit alone (not on bot/ or plugin/)
#   templates/  the template project, on the SDK and the kit alone as installed
#
# Tests, benchmarks, fuzz targets and tools may include any layer. Besides the includes, the check refuses, outside
# platform/ and the host's own seam host/system/, an operating system's header and a conditional on the operating
# system (the contract's one, which names the export as each system's loader spells it, excepted).
set(XT_LAYERS contract platform json http hostapi kit bot plugin host examples templates)
set(XT_LAYER_SEES_contract "")
set(XT_LAYER_SEES_platform contract)
set(XT_LAYER_SEES_json platform contract)
set(XT_LAYER_SEES_http json platform contract)
set(XT_LAYER_SEES_hostapi json platform contract)
set(XT_LAYER_SEES_kit hostapi http json platform contract)
set(XT_LAYER_SEES_bot kit hostapi http json platform contract)
set(XT_LAYER_SEES_plugin bot kit hostapi http json platform contract)
set(XT_LAYER_SEES_host platform contract)
set(XT_LAYER_SEES_examples kit hostapi http json platform contract)
set(XT_LAYER_SEES_templates kit hostapi http json platform contract)

# The folders (below a layer's root, or files) where the operating system may be named.
set(XT_SYSTEM_SEAMS platform host/system)
set(XT_SYSTEM_CONDITIONAL_EXCEPTIONS contract/host_contract.h)

# xt_add_layering_check(<target>)
# A target of the default build that runs the check over the project's sources whenever one of them changes; the
# build fails when the check does.
function(xt_add_layering_check target)
  set(sources)
  foreach(layer IN LISTS XT_LAYERS)
    file(GLOB_RECURSE layer_sources CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/${layer}/*.h ${PROJECT_SOURCE_DIR}/${layer}/*.c ${PROJECT_SOURCE_DIR}/${layer}/*.cpp
         ${PROJECT_SOURCE_DIR}/${layer}/*.inc)
    list(APPEND sources ${layer_sources})
  endforeach()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DXT_ROOT=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/cmake/XtLayers.cmake ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake
    COMMENT "Checking that every layer includes only the layers below it"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${stamp})
endfunction()
