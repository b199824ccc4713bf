# cmake -DTABLE=... -DROOT=... -DWORK=<scratch folder> -P layer_includes_test.cmake
# Runs the layer check on the tree (must pass), then on copies of it with one
# include planted that points up or out of the layers (each must fail, naming it);
# headers are planted too, so a check that left them out would pass those.
set(check ${CMAKE_CURRENT_LIST_DIR}/../../cmake/check_layer_includes.cmake)

function(run_check root out_result out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DTABLE=${TABLE} -DROOT=${root} -P ${check}
                  RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

run_check(${ROOT} result text)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the tree fails the layer check:\n${text}")
endif()

# file | planted line | what the failure must name
set(cases
  "fields/field_set.cpp|#include \"framework/fx_base.h\"|\"framework/fx_base.h\" is in kelo_framework"
  "fields/field_set.cpp|#include \"../framework/fx_base.h\"|\"../framework/fx_base.h\" is in kelo_framework"
  "pass_kit/pass.cpp|#include \"../debris/debris_system.h\"|\"../debris/debris_system.h\" is in kelo_debris"
  "debris/debris_state.cpp|  #  include \"fields/field_set.h\"|\"fields/field_set.h\" is in kelo_fields"
  "sdk/gl_loader.cpp|#include \"../perf/perf_log.h\"|\"../perf/perf_log.h\" is in kelo_perf"
  "host/gl_state.cpp|#include \"../sdk/gl.h\"|\"../sdk/gl.h\" is in kelo_sdk"
  "host/gl_state.cpp|#include \"../tests/support/gl_test_env.h\"|leaves every layer's folder"
  "effects/torvane/visk_torvane.cpp|#include \"tools/copy_pass.h\"|\"tools/copy_pass.h\" is in kelo_tools"
  "obs/param_props.cpp|#include \"gst/param_table.h\"|\"gst/param_table.h\" is in kelo_gst"
  "obs/fire_filter.cpp|#include \"../tools/kelo_render/params.h\"|\"../tools/kelo_render/params.h\" is in kelo_tools"
  "obs/param_props.cpp|#include \"sdk/gl.h\"|\"sdk/gl.h\" is in kelo_sdk"
  "fields/field_set.h|#include \"framework/fx_base.h\"|fields/field_set.h (kelo_fields): \"framework/fx_base.h\" is in kelo_framework"
  "debris/debris_system.h|#include \"../framework/fx_base.h\"|debris/debris_system.h (kelo_debris): \"../framework/fx_base.h\" is in kelo_framework"
  "sdk/ffglex_shader.h|#include \"perf/perf_log.h\"|sdk/ffglex_shader.h (kelo_sdk): \"perf/perf_log.h\" is in kelo_perf")
foreach(c ${cases})
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 file)
  list(GET parts 1 planted)
  list(GET parts 2 expected)
  file(REMOVE_RECURSE ${WORK})
  foreach(folder sdk platform perf pass_kit fields debris framework effects plugin host tools gst obs tests)
    file(COPY ${ROOT}/${folder} DESTINATION ${WORK})
  endforeach()
  file(READ ${WORK}/${file} body)
  file(WRITE ${WORK}/${file} "${planted}\n${body}")
  run_check(${WORK} result text)
  if(result EQUAL 0)
    message(FATAL_ERROR "planted in ${file}, the check passed: ${planted}")
  endif()
  string(FIND "${text}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "planted in ${file}: ${planted}\nthe failure does not name it (${expected}):\n${text}")
  endif()
  message(STATUS "refused as it should be: ${file}: ${planted}")
endforeach()
file(REMOVE_RECURSE ${WORK})
list(LENGTH cases n)
message(STATUS "layer_includes_test: the tree passes, all ${n} planted includes are refused")
