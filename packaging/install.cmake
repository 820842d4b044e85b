# What the packages install (packaging/make-debs.sh runs `cmake --install` into its staging
# folder): the plug-in in a folder of its own, korva-host with its manual page, the example
# site, the settings reference and its JSON Schema, the integrator's guide and the host contract. Installing needs only korva_f and korva-host built, not the test programs.
install(TARGETS korva_f LIBRARY DESTINATION ${KORVA_PLUGIN_INSTALL_DIR})
install(TARGETS korva-host RUNTIME DESTINATION ${KORVA_PROGRAM_INSTALL_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/korva-host.1 DESTINATION share/man/man1)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${KORVA_EXAMPLES_INSTALL_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/settings.schema.json ${PROJECT_SOURCE_DIR}/docs/site.schema.json
  DESTINATION share/korva_f)
install(FILES ${PROJECT_SOURCE_DIR}/docs/settings.md ${PROJECT_SOURCE_DIR}/docs/host-contract.md
  DESTINATION share/doc/korva-f)
install(FILES ${PROJECT_SOURCE_DIR}/docs/integrator-guide.md DESTINATION share/doc/korva-host)
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
