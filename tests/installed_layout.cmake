# korva-host installed (cmake --install under a scratch prefix, the layout of the packages)
# finds the installed plug-in and example site by itself: the demo and the site demo run with
# them. With the
# installed plug-in removed it names that plug-in's path, not the build tree's. The settings
# reference and its schema are installed.
#   -DBUILD_DIR=tree -DPREFIX=dir [-DEMULATOR=program]

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
  OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} --prefix ${PREFIX} failed")
endif()

set(host "${PREFIX}/bin/korva-host")
execute_process(COMMAND ${EMULATOR} "${host}" demo WORKING_DIRECTORY "${PREFIX}"
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installed korva-host demo: exit ${status}\n${out}\n${err}")
endif()

# And its site demo: the installed example site's lines against their simulated buses.
execute_process(COMMAND ${EMULATOR} "${host}" demo --site WORKING_DIRECTORY "${PREFIX}"
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0 OR NOT out MATCHES "\ndemo --site: door on entrance: ")
  message(FATAL_ERROR "installed korva-host demo --site: exit ${status}\n${out}\n${err}")
endif()

# The settings reference and its schema, as the reference names them.
foreach(shipped share/korva_f/settings.schema.json share/korva_f/site.schema.json
    share/doc/korva-f/settings.md share/doc/korva-f/host-contract.md
    share/doc/korva-host/integrator-guide.md)
  if(NOT EXISTS "${PREFIX}/${shipped}")
    message(FATAL_ERROR "cmake --install does not install ${shipped}")
  endif()
endforeach()

set(plugin "${PREFIX}/lib/korva_f/korva_f.so")
file(REMOVE "${plugin}")
execute_process(COMMAND ${EMULATOR} "${host}" check
    --settings "${PREFIX}/share/korva_f/examples/mode5/settings.json"
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 30)
string(FIND "${err}" "${plugin}" at)
if(NOT status EQUAL 2 OR at EQUAL -1)
  message(FATAL_ERROR "installed korva-host without its plug-in: exit ${status}, expected 2 "
    "and a message naming ${plugin}:\n${out}\n${err}")
endif()
