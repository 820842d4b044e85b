# libFuzzer targets, one program each, built only in the fuzzing tree (make build-fuzz):
# cmake/sanitizers.cmake includes this file once every other target exists. Each program loads
# the real korva_f.so the way the host does and drives its devices through the host's
# interface. fuzz/run-fuzzers.sh runs them.
set(korva_fuzz_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(korva_fuzz_device STATIC ${korva_fuzz_dir}/fuzz_device.cpp)
target_include_directories(korva_fuzz_device PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(korva_fuzz_device PUBLIC JsonCpp::JsonCpp yaml-cpp Boost::headers)
target_compile_definitions(korva_fuzz_device PRIVATE KORVA_F_PLUGIN_PATH="$<TARGET_FILE:korva_f>")
target_compile_options(korva_fuzz_device PRIVATE ${KORVA_WARNINGS})

add_custom_target(korva_fuzzers)

function(korva_fuzzer name)
  add_executable(${name} ${ARGN})
  korva_host_program(${name})
  target_link_libraries(${name} PRIVATE korva_fuzz_device)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_compile_options(${name} PRIVATE ${KORVA_WARNINGS})
  add_dependencies(korva_fuzzers ${name})
endfunction()

# The signal-map file in its two forms: one program each, with its own corpus.
korva_fuzzer(signal_map_yaml_fuzzer ${korva_fuzz_dir}/signal_map_fuzzer.cpp)
target_compile_definitions(signal_map_yaml_fuzzer PRIVATE KORVA_SIGNAL_MAP_FILE="ini/5156.yaml")
korva_fuzzer(signal_map_ini_fuzzer ${korva_fuzz_dir}/signal_map_fuzzer.cpp)
target_compile_definitions(signal_map_ini_fuzzer PRIVATE KORVA_SIGNAL_MAP_FILE="ini/5156.ini")

korva_fuzzer(settings_fuzzer ${korva_fuzz_dir}/settings_fuzzer.cpp)
korva_fuzzer(control_fuzzer ${korva_fuzz_dir}/control_fuzzer.cpp)
korva_fuzzer(write_reply_fuzzer ${korva_fuzz_dir}/write_reply_fuzzer.cpp)

korva_fuzzer(replay_script_fuzzer ${korva_fuzz_dir}/replay_script_fuzzer.cpp)
target_link_libraries(replay_script_fuzzer PRIVATE korva_host_tool)

# korva-host's readers of files and input that other people write.
korva_fuzzer(settings_check_fuzzer ${korva_fuzz_dir}/settings_check_fuzzer.cpp)
target_link_libraries(settings_check_fuzzer PRIVATE korva_host_tool)
korva_fuzzer(readings_csv_fuzzer ${korva_fuzz_dir}/readings_csv_fuzzer.cpp)
target_link_libraries(readings_csv_fuzzer PRIVATE korva_host_tool)
korva_fuzzer(clock_fuzzer ${korva_fuzz_dir}/clock_fuzzer.cpp)
target_link_libraries(clock_fuzzer PRIVATE korva_host_tool)
korva_fuzzer(host_command_fuzzer ${korva_fuzz_dir}/host_command_fuzzer.cpp)
target_link_libraries(host_command_fuzzer PRIVATE korva_host_tool)
korva_fuzzer(test_file_fuzzer ${korva_fuzz_dir}/test_file_fuzzer.cpp)
target_link_libraries(test_file_fuzzer PRIVATE korva_host_tool)
korva_fuzzer(site_file_fuzzer ${korva_fuzz_dir}/site_file_fuzzer.cpp)
target_link_libraries(site_file_fuzzer PRIVATE korva_host_tool)
