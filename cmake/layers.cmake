# One library target per layer, each with an include root of its own.
#
# No target has the source root on its include path. Instead each layer gets a
# folder under the build tree, ${KELO_INCLUDE_DIR}/<root>, holding symbolic
# links named like the source folders (include/kelo_sdk/sdk -> <source>/sdk).
# `#include "framework/fx_base.h"` therefore resolves only in a target that
# links the layer owning framework/; an include that points up the layers
# fails to compile. Includes are always written from the source root
# ("sdk/gl.h"), never relative ("../sdk/gl.h", "gl.h"): those would walk
# around the roots, so every layer is also recorded in a table that
# cmake/check_layer_includes.cmake reads to resolve each quoted include the
# way the compiler does and refuse one that lands outside the layer and the
# layers below it (the kelo_layer_check target, part of every build).
set(KELO_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
set(KELO_LAYER_TABLE ${PROJECT_BINARY_DIR}/layer_table.cmake)
set_property(GLOBAL PROPERTY KELO_LAYERS "")

# kelo_layer_record(target [LINKS name=path...] [DEPENDS targets...]): one row
# of the layer table. Paths inside the source tree are kept relative to it
# ("@/fields"), so the check can run on a copy of the tree.
function(kelo_layer_record target)
  cmake_parse_arguments(ARG "" "" "LINKS;DEPENDS" ${ARGN})
  set(links)
  foreach(entry ${ARG_LINKS})
    string(REPLACE "${PROJECT_SOURCE_DIR}/" "@/" entry "${entry}")
    list(APPEND links "${entry}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KELO_LAYERS ${target})
  set_property(GLOBAL PROPERTY KELO_LAYER_${target}_LINKS "${links}")
  set_property(GLOBAL PROPERTY KELO_LAYER_${target}_DEPENDS "${ARG_DEPENDS}")
endfunction()

# kelo_layer_check(): writes the table and adds the check every build runs
# before the plugin links.
function(kelo_layer_check)
  get_property(layers GLOBAL PROPERTY KELO_LAYERS)
  set(text "# Written by cmake/layers.cmake: each layer's include links and the layers it may include.\n")
  string(APPEND text "set(KELO_LAYERS ${layers})\n")
  foreach(l ${layers})
    get_property(links GLOBAL PROPERTY KELO_LAYER_${l}_LINKS)
    get_property(deps GLOBAL PROPERTY KELO_LAYER_${l}_DEPENDS)
    string(APPEND text "set(KELO_LAYER_${l}_LINKS \"${links}\")\nset(KELO_LAYER_${l}_DEPENDS \"${deps}\")\n")
  endforeach()
  file(WRITE ${KELO_LAYER_TABLE} "${text}")
  add_custom_target(kelo_layer_check ALL
    COMMAND ${CMAKE_COMMAND} -DTABLE=${KELO_LAYER_TABLE} -DROOT=${PROJECT_SOURCE_DIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_layer_includes.cmake
    COMMENT "Checking that every include points down the layers" VERBATIM)
  add_dependencies(KeloTorvane kelo_layer_check)
endfunction()

# kelo_include_link(root name path): <include>/<root>/<name> links to <path>
# (a folder or one file; it may not exist yet, the link is made anyway).
function(kelo_include_link root name path)
  set(link ${KELO_INCLUDE_DIR}/${root}/${name})
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} current)
    if(current STREQUAL path)
      return()
    endif()
    file(REMOVE ${link})
  endif()
  file(CREATE_LINK ${path} ${link} SYMBOLIC)
endfunction()

# kelo_layer(target ROOT root [SOURCES files...] [LINKS name=path...] [DEPENDS targets...])
# A static library of the given sources, or an INTERFACE target when there
# are none yet (a layer folder that is still empty links like any other).
# Its include root <include>/<root> holds the LINKS and is seen by the targets
# that link it.
function(kelo_layer target)
  cmake_parse_arguments(ARG "" "ROOT" "SOURCES;LINKS;DEPENDS" ${ARGN})
  kelo_layer_record(${target} LINKS ${ARG_LINKS} DEPENDS ${ARG_DEPENDS})
  foreach(entry ${ARG_LINKS})
    string(REPLACE "=" ";" pair ${entry})
    list(GET pair 0 name)
    list(GET pair 1 path)
    kelo_include_link(${ARG_ROOT} ${name} ${path})
  endforeach()
  if(ARG_SOURCES)
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${KELO_INCLUDE_DIR}/${ARG_ROOT})
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
    target_compile_options(${target} PRIVATE ${KELO_WARNINGS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${KELO_INCLUDE_DIR}/${ARG_ROOT})
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()
