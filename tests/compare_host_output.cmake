# Runs korva-host once and compares what it printed, exactly, with an expected file:
#   standard output, then "[stderr]" and standard error if there was any, then "[exit N]".
# -DHOST=program -DWORKDIR=dir -DEXPECTED=file -DARGS_FILE=file (one argument per line)
# Optional: -DINPUT=file (standard input; otherwise empty), -DEMULATOR=program (runs HOST, as
# qemu-arm does for the cross build), -DMACHINE_TZ=zone (the machine's time zone; else UTC).
# With the environment variable KORVA_UPDATE_EXPECTED=1 the expected file is rewritten instead
# (review the difference before committing it).

# Local times print the same on every machine; -DMACHINE_TZ=zone runs it as on a machine in
# that zone instead.
set(ENV{TZ} UTC)
if(MACHINE_TZ)
  set(ENV{TZ} "${MACHINE_TZ}")
endif()

file(STRINGS "${ARGS_FILE}" args ENCODING UTF-8)
if(NOT INPUT)
  set(INPUT /dev/null)
endif()
execute_process(
  COMMAND ${EMULATOR} "${HOST}" ${args}
  WORKING_DIRECTORY "${WORKDIR}"
  INPUT_FILE "${INPUT}"
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE status
  TIMEOUT 60)

set(actual "${out}")
if(NOT err STREQUAL "")
  string(APPEND actual "[stderr]\n${err}")
endif()
string(APPEND actual "[exit ${status}]\n")

# Measured times differ from run to run: in "timing:" lines each "N.N ms median" or "N.N ms
# worst" is compared as "N ms median" or "N ms worst".
string(REGEX MATCHALL "timing: [^\n]*" timings "${actual}")
foreach(timing IN LISTS timings)
  string(REGEX REPLACE "[0-9]+[.][0-9] ms (median|worst)" "N ms \\1" masked "${timing}")
  string(REPLACE "${timing}" "${masked}" actual "${actual}")
endforeach()

if("$ENV{KORVA_UPDATE_EXPECTED}" STREQUAL "1")
  file(WRITE "${EXPECTED}" "${actual}")
  return()
endif()

file(READ "${EXPECTED}" expected)
if(NOT actual STREQUAL expected)
  get_filename_component(name "${EXPECTED}" NAME)
  set(actual_file "${CMAKE_CURRENT_BINARY_DIR}/${name}.actual")
  file(WRITE "${actual_file}" "${actual}")
  execute_process(COMMAND diff -u "${EXPECTED}" "${actual_file}")
  message(FATAL_ERROR "output differs from ${EXPECTED} (actual output: ${actual_file})")
endif()
