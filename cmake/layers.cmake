# One library target per layer, each with an include root of its own.
#
# No target has the source root on its include path. Instead each layer gets a
# folder under the build tree, ${KELO_INCLUDE_DIR}/<root>, holding symbolic
# links named like the source folders (include/kelo_sdk/sdk -> <source>/sdk).
# `#include "framework/fx_base.h"` therefore resolves only in a target that
# links the layer owning framework/; an include that points up the layers
# fails to compile. Includes are always written from the source root
# ("sdk/gl.h"), never relative ("../sdk/gl.h", "gl.h"), which would walk
# around the roots.
set(KELO_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)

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
