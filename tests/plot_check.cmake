# korva-host replay --plot on the bundled working-mode-5 site and its recorded readings.
#   -DHOST=program -DEXAMPLES=dir -DOUTPUT=file.png|.svg [-DEMULATOR=program]
# It must exit 0 and leave a non-empty PNG or SVG at OUTPUT. With -DWITHOUT_GNUPLOT=1, PATH
# holds no gnuplot: it must exit 1, before any round, saying what to install, and draw nothing.

set(ENV{TZ} UTC)
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
file(REMOVE "${OUTPUT}")
if(WITHOUT_GNUPLOT)
  set(ENV{PATH} "${folder}")
endif()
execute_process(
  COMMAND ${EMULATOR} "${HOST}" replay --settings settings.json --readings readings.csv
    --plot "${OUTPUT}"
  WORKING_DIRECTORY "${EXAMPLES}/mode5"
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE status
  TIMEOUT 60)

if(WITHOUT_GNUPLOT)
  set(expected "korva-host: --plot needs gnuplot, which is not on PATH (Debian: apt-get install gnuplot-nox, or scripts/install-deps.sh as root)\n")
  if(NOT status EQUAL 1 OR NOT err STREQUAL expected OR NOT out STREQUAL "" OR EXISTS "${OUTPUT}")
    message(FATAL_ERROR "without gnuplot: exit ${status}, stdout:\n${out}\nstderr:\n${err}")
  endif()
  return()
endif()

if(NOT status EQUAL 0 OR NOT EXISTS "${OUTPUT}")
  message(FATAL_ERROR "no plot drawn: exit ${status}\n${err}")
endif()
file(SIZE "${OUTPUT}" size)
file(READ "${OUTPUT}" head LIMIT 8 HEX)
if(OUTPUT MATCHES "[.]png$")
  set(magic "89504e470d0a1a0a")
else()
  file(READ "${OUTPUT}" svg)
  string(FIND "${svg}" "<svg" at)
  set(magic "${head}")
  if(at LESS 0)
    set(magic "no svg element")
  endif()
endif()
if(size EQUAL 0 OR NOT head STREQUAL magic)
  message(FATAL_ERROR "${OUTPUT}: ${size} bytes, starting ${head}: not a drawn ${OUTPUT}")
endif()
# The summary line says the rounds ran: the plot is of the whole recording.
if(NOT out MATCHES "summary: 26 rounds completed")
  message(FATAL_ERROR "the replay did not run every row:\n${out}")
endif()
