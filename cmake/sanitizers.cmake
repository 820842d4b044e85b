# Sanitizer and fuzzing build trees. Included right after project() through
# CMAKE_PROJECT_INCLUDE, so that every target of the project gets the same flags; the presets
# asan, tsan and fuzz of CMakePresets.json configure those trees (cmake --preset asan):
#   -DCMAKE_PROJECT_INCLUDE=cmake/sanitizers.cmake -DKORVA_SANITIZER=address
#
#   address  AddressSanitizer with UndefinedBehaviorSanitizer; the first report ends the program
#   thread   ThreadSanitizer
#   fuzzer   clang's libFuzzer with ASan and UBSan; adds the fuzz targets of fuzz/ (its
#            fuzz_targets.cmake, included at the end, when the targets it uses exist)
#
# The plug-in gets the flags as well as the programs that load it: it is dlopen-ed and binds
# the host framework, jsoncpp and yaml-cpp to the loading program's definitions, and with them
# the sanitizer run time that the loading program carries. A plug-in built without them would
# go unchecked; one built with them and loaded by an unsanitized program would not load.
# The benchmark stays out of these trees: its figures mean nothing under a sanitizer.

set(KORVA_SANITIZER "" CACHE STRING "Sanitizer build: address, thread or fuzzer")
set_property(CACHE KORVA_SANITIZER PROPERTY STRINGS address thread fuzzer)

if(KORVA_SANITIZER STREQUAL "address")
  set(_korva_sanitize -fsanitize=address,undefined -fno-sanitize-recover=all)
  add_compile_options(${_korva_sanitize} -fno-omit-frame-pointer)
  add_link_options(${_korva_sanitize})
  # Unoptimised (make test-asan builds Debug), gcc's -Wformat-truncation knows no value ranges
  # and takes every "%.*g" for the widest text a double can give; the optimised trees keep it.
  add_compile_options($<$<CONFIG:Debug>:-Wno-format-truncation>)
elseif(KORVA_SANITIZER STREQUAL "thread")
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
elseif(KORVA_SANITIZER STREQUAL "fuzzer")
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KORVA_SANITIZER=fuzzer needs clang (libFuzzer): "
      "configure with -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14")
  endif()
  # Coverage instrumentation everywhere, the libFuzzer driver only in the fuzz programs
  # (fuzz/fuzz_targets.cmake).
  set(_korva_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  add_compile_options(-fsanitize=fuzzer-no-link ${_korva_sanitize} -fno-omit-frame-pointer)
  add_link_options(${_korva_sanitize})
elseif(NOT KORVA_SANITIZER STREQUAL "")
  message(FATAL_ERROR "KORVA_SANITIZER must be address, thread or fuzzer, not '${KORVA_SANITIZER}'")
endif()
# A sanitizer's report needs file and line of each frame, which line tables give; full debug
# information would make these trees build about a third slower for nothing a report shows.
if(NOT KORVA_SANITIZER STREQUAL "")
  add_compile_options(-g1)
endif()

# Runs at the end of the top-level CMakeLists.txt, when every target exists.
function(_korva_sanitizer_tree_done)
  if(TARGET korva-bench)
    set_target_properties(korva-bench PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
  if(KORVA_SANITIZER STREQUAL "fuzzer")
    include(${PROJECT_SOURCE_DIR}/fuzz/fuzz_targets.cmake)
  endif()
endfunction()

if(NOT KORVA_SANITIZER STREQUAL "")
  cmake_language(DEFER CALL _korva_sanitizer_tree_done)
endif()
