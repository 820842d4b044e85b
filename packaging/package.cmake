# The Debian package that carries the plug-in to a unit: korva_f.so and the example settings.
# Made from the armhf build tree with `make package` (CPack's DEB generator); a native build
# tree can make one too, for its own architecture.
set(KORVA_PACKAGE_VERSION 0.1.0)
set(KORVA_PLUGIN_INSTALL_DIR lib/korva_f CACHE STRING
  "Folder under the package prefix (/usr) that receives korva_f.so")
set(KORVA_EXAMPLES_INSTALL_DIR share/korva_f/examples CACHE STRING
  "Folder under the package prefix (/usr) that receives the example settings")

install(TARGETS korva_f LIBRARY DESTINATION ${KORVA_PLUGIN_INSTALL_DIR})
set(KORVA_PACKAGE_DESCRIPTION
  "korva_f.so is loaded by the unit's host program, which provides the host framework,\njsoncpp and yaml-cpp to it.")
# The example settings are packaged when the tree has them (looked for at configure time).
if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/examples)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${KORVA_EXAMPLES_INSTALL_DIR})
  string(APPEND KORVA_PACKAGE_DESCRIPTION
    "\nExample settings are in /usr/${KORVA_EXAMPLES_INSTALL_DIR}.")
endif()
# Packaging needs only the plug-in built, not the test programs (`make package` builds it).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

if(CMAKE_CROSSCOMPILING)
  set(KORVA_PACKAGE_ARCH armhf)
else()
  execute_process(COMMAND dpkg --print-architecture
    OUTPUT_VARIABLE KORVA_PACKAGE_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korva-f)
set(CPACK_PACKAGE_VERSION ${KORVA_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT "korva_f developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "korva_f device-driver plug-in for the site-monitoring host")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION ${KORVA_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KORVA_PACKAGE_ARCH})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Depends on the system run-time libraries the plug-in names (C, C++, maths, compiler
# support); dpkg-shlibdeps reads their versions from the target architecture's packages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
