# yaml-cpp for a cross build, made from the native headers and the target's run-time library.
# Debian's libyaml-cpp-dev can be installed for one architecture only (installing the armhf one
# removes the native one), so the armhf build has no yaml-cpp CMake package. The headers are
# the same for every architecture; the target's libyaml-cpp0.7 package installs beside the
# native one and brings the shared library the test programs link against.
find_path(KORVA_YAML_CPP_INCLUDE_DIR yaml-cpp/yaml.h REQUIRED)
find_library(KORVA_YAML_CPP_RUNTIME
  NAMES yaml-cpp libyaml-cpp.so.0.7
  PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}
  NO_DEFAULT_PATH
  REQUIRED)

add_library(yaml-cpp SHARED IMPORTED)
set_target_properties(yaml-cpp PROPERTIES
  IMPORTED_LOCATION "${KORVA_YAML_CPP_RUNTIME}"
  INTERFACE_INCLUDE_DIRECTORIES "${KORVA_YAML_CPP_INCLUDE_DIR}")
message(STATUS "yaml-cpp: headers ${KORVA_YAML_CPP_INCLUDE_DIR}, library ${KORVA_YAML_CPP_RUNTIME}")
