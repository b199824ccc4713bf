# The libFuzzer harnesses (a tree of their own, built with clang and
# KELO_FUZZ=ON by scripts/fuzz.sh): the picture path, the command line and
# plan, and the hostile host's calls into the plugin file. Every target of
# that tree is instrumented for coverage, ASan and UBSan; the harnesses link
# libFuzzer's main.
function(kelo_fuzzer name)
  add_executable(${name} ${PROJECT_SOURCE_DIR}/tests/fuzz/${name}.cpp)
  target_compile_options(${name} PRIVATE ${KELO_WARNINGS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

kelo_fuzzer(picture_fuzzer)
target_link_libraries(picture_fuzzer PRIVATE kelo_render_lib)

kelo_fuzzer(options_fuzzer)
target_link_libraries(options_fuzzer PRIVATE kelo_render_lib)

kelo_fuzzer(host_calls_fuzzer)
target_link_libraries(host_calls_fuzzer PRIVATE kelo_host)
target_include_directories(host_calls_fuzzer PRIVATE ${KELO_INCLUDE_DIR}/kelo_tools)
target_compile_definitions(host_calls_fuzzer PRIVATE KELO_DEFAULT_PLUGIN="$<TARGET_FILE:KeloTorvane>")
add_dependencies(host_calls_fuzzer KeloTorvane)
