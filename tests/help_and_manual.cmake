# korva-host's help and its manual page say the same. For every command the overview lists,
# `korva-host COMMAND --help` and `korva-host help COMMAND` exit 0 with the same text, which
# starts with the command's usage; that text names the same options as the command's
# subsection of the manual page, and the integrator's guide names each of them too. `korva-host --version`
# and `-V` print the version of the packages' changelog, which the manual page's title names.
#   -DHOST=program -DMANUAL=docs/korva-host.1 -DGUIDE=docs/integrator-guide.md -DCHANGELOG=packaging/debian/changelog
#   [-DEMULATOR=program]

function(run_host output)
  execute_process(COMMAND ${EMULATOR} "${HOST}" ${ARGN}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 30)
  if(NOT status EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "korva-host ${ARGN}: exit ${status}\n${err}")
  endif()
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

# The long options a text names, sorted, without repeats.
function(options_named output text)
  string(REGEX MATCHALL "--[a-z][a-z-]*[a-z]" found "${text}")
  list(REMOVE_DUPLICATES found)
  list(SORT found)
  set(${output} "${found}" PARENT_SCOPE)
endfunction()

run_host(overview --help)
string(REGEX MATCH "\ncommands:\n(  [a-z]+ [^\n]*\n)+" listing "${overview}")
string(REGEX MATCHALL "\n  [a-z]+" commands "${listing}")
list(TRANSFORM commands STRIP)
if(NOT commands)
  message(FATAL_ERROR "korva-host --help lists no commands:\n${overview}")
endif()

file(READ "${MANUAL}" manual)
string(REPLACE "\\-" "-" manual "${manual}")
file(READ "${GUIDE}" guide)

foreach(command ${commands})
  run_host(help ${command} --help)
  run_host(help_command help ${command})
  if(NOT help STREQUAL help_command)
    message(FATAL_ERROR "korva-host ${command} --help and korva-host help ${command} differ")
  endif()
  if(NOT help MATCHES "^usage: korva-host ${command}")
    message(FATAL_ERROR "korva-host ${command} --help does not start with its usage:\n${help}")
  endif()

  # The command's subsection: from its .SS line to the next .SS or .SH.
  string(FIND "${manual}" "\n.SS ${command}\n" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${MANUAL} has no subsection .SS ${command}")
  endif()
  string(SUBSTRING "${manual}" ${start} -1 section)
  string(SUBSTRING "${section}" 1 -1 rest)
  string(REGEX MATCH "\n[.]S[SH] " next "${rest}")
  if(next)
    string(FIND "${rest}" "${next}" end)
    string(SUBSTRING "${rest}" 0 ${end} section)
  endif()
  options_named(in_help "${help}")
  options_named(in_manual "${section}")
  if(NOT in_help STREQUAL in_manual)
    message(FATAL_ERROR "${command}: korva-host ${command} --help names ${in_help}, "
      "the manual page's .SS ${command} names ${in_manual}")
  endif()
  foreach(option ${in_help})
    string(FIND "${guide}" "${option}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${command}: ${GUIDE} does not name ${option}")
    endif()
  endforeach()
endforeach()

file(STRINGS "${CHANGELOG}" top LIMIT_COUNT 1)
string(REGEX MATCH "^[^ ]+ [(]([^)]+)[)]" top "${top}")
set(version "${CMAKE_MATCH_1}")
foreach(option --version -V)
  run_host(printed ${option})
  if(NOT printed STREQUAL "korva-host ${version}\n")
    message(FATAL_ERROR "korva-host ${option} prints \"${printed}\", the changelog says ${version}")
  endif()
endforeach()
if(NOT manual MATCHES "\n[.]TH KORVA-HOST 1 [^\n]* \"korva_f ${version}\"")
  message(FATAL_ERROR "${MANUAL}: its .TH line does not name korva_f ${version}")
endif()
