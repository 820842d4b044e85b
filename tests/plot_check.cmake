# korva-host replay --plot on the bundled working-mode-5 site and its recorded readings.
#   -DHOST=program -DEXAMPLES=dir -DOUTPUT=file.png|.svg [-DEMULATOR=program]
# It must exit 0, leave a non-empty PNG or SVG at OUTPUT and say so; an SVG shows the clock,
# the units and the levels. With -DWITHOUT_GNUPLOT=1, PATH
# holds no gnuplot: it must exit 1, before any round, saying what to install, and draw nothing.
# With -DHOSTILE=1 a replay script plots signals whose names, ids and signal-map keys carry
# gnuplot commands (after a line end, in backquotes): the plot is drawn and none of them runs.

set(ENV{TZ} UTC)
get_filename_component(folder "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")

# Runs korva-host replay ARGS... --plot OUTPUT in the folder `workdir`; sets out, err and status.
function(plot_replay workdir)
  file(REMOVE "${OUTPUT}")
  execute_process(
    COMMAND ${EMULATOR} "${HOST}" replay ${ARGN} --plot "${OUTPUT}"
    WORKING_DIRECTORY "${workdir}"
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    RESULT_VARIABLE status
    TIMEOUT 60)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
  set(status "${status}" PARENT_SCOPE)
endfunction()

# Checks that the replay of `what` exited 0 and left a drawn PNG or SVG at OUTPUT.
function(require_drawing what)
  if(NOT status EQUAL 0 OR NOT EXISTS "${OUTPUT}")
    message(FATAL_ERROR "${what}: no plot drawn: exit ${status}\n${err}\n${out}")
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
    message(FATAL_ERROR "${what}: ${OUTPUT}: ${size} bytes, starting ${head}: not a drawn ${OUTPUT}")
  endif()
endfunction()

if(HOSTILE)
  set(work "${OUTPUT}.work")  # one per test: the SVG and PNG tests may run at once
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}/ini")
  # Each command would create its own file in ${work}.
  set(newline "temp1\\nsystem 'touch ${work}/by_newline'\\nset title 'x")
  set(quote "hum1' . system('touch ${work}/by_quote') . '")
  set(backquote "co2\\\"`touch ${work}/by_backquote`")
  set(carriage "volt1\\rsystem 'touch ${work}/by_return'")
  # Working mode 5: the signal name and the alarm ids.
  file(WRITE "${work}/mode5.jsonl"
    "{\"init\": {\"appSetting\": {\"b_mode\": 5}, \"thresholdSetting\": {\"t\": {\"SignalName\": \"${newline}\", \"ID\": \"${quote}\", \"UpValue\": \"30\", \"UpReconverValue\": \"28\", \"UpAlarmLevel\": \"2\"}, \"h\": {\"SignalName\": \"${backquote}\", \"ID\": \"${carriage}\", \"LowValue\": \"5\", \"LowReconverValue\": \"7\", \"LowAlarmLevel\": \"3\"}}}}\n"
    "{\"round\": {\"${newline}\": 29, \"${backquote}\": 6}}\n"
    "{\"round\": {\"${newline}\": 31, \"${backquote}\": 4}}\n"
    "{\"round\": {\"${newline}\": 27, \"${backquote}\": 8}}\n")
  # Working mode 1: the signal-map keys, signal ids and names of ini/7.yaml.
  file(WRITE "${work}/ini/7.yaml"
    "AI:\n"
    "  \"${newline}\": \"SIGTEMP00001,${quote}\"\n"
    "  \"${carriage}\": \"${backquote},name\"\n"
    "ALARM:\n"
    "  door: ALMDOOR01,Door\n")
  file(WRITE "${work}/mode1.jsonl"
    "{\"host\": {\"dataId\": 7}}\n"
    "{\"init\": {\"appSetting\": {\"b_mode\": 1}}}\n"
    "{\"round\": {\"${newline}\": 20, \"${carriage}\": 230}}\n"
    "{\"round\": {\"${newline}\": 21, \"${carriage}\": 231}}\n")
  foreach(mode mode5 mode1)
    plot_replay("${work}" ${mode}.jsonl)
    require_drawing(${mode})
    if(NOT out MATCHES "\"step\":\"round\"")
      message(FATAL_ERROR "${mode}: no round ran:\n${out}")
    endif()
    # The names are drawn as they read, line ends as spaces.
    if(OUTPUT MATCHES "[.]svg$")
      file(READ "${OUTPUT}" svg)
      string(FIND "${svg}" "temp1 system 'touch ${work}/by_newline' set title" drawn)
      if(drawn LESS 0)
        message(FATAL_ERROR "${mode}: the signal name is not drawn in ${OUTPUT}")
      endif()
    endif()
    file(GLOB ran "${work}/by_*")
    if(ran)
      message(FATAL_ERROR "${mode}: a name became a gnuplot command: ${ran}")
    endif()
  endforeach()
  return()
endif()
if(WITHOUT_GNUPLOT)
  set(ENV{PATH} "${folder}")
endif()
plot_replay("${EXAMPLES}/mode5" --settings settings.json --readings readings.csv)

if(WITHOUT_GNUPLOT)
  set(expected "korva-host: --plot needs gnuplot, which is not on PATH (Debian: apt-get install gnuplot-nox, or scripts/install-deps.sh as root)\n")
  if(NOT status EQUAL 1 OR NOT err STREQUAL expected OR NOT out STREQUAL "" OR EXISTS "${OUTPUT}")
    message(FATAL_ERROR "without gnuplot: exit ${status}, stdout:\n${out}\nstderr:\n${err}")
  endif()
  return()
endif()

require_drawing("mode5 recorded readings")
# The summary line says the rounds ran: the plot is of the whole recording.
if(NOT out MATCHES "summary: 26 rounds \\(26 completed")
  message(FATAL_ERROR "the replay did not run every row:\n${out}")
endif()
# The last line says where the drawing is.
if(NOT out MATCHES "\ntimeline drawn: ${OUTPUT}\n$")
  message(FATAL_ERROR "the replay did not say where it drew:\n${out}")
endif()
# The recording's times are on the x-axis, the key and unit on the y-axis, the levels' numbers
# in the legend.
if(OUTPUT MATCHES "[.]svg$")
  file(READ "${OUTPUT}" svg)
  foreach(text "local time, 2024-03-05 09:00:00 to 2024-03-05 09:25:00" ">09:05<" "temp1 (°C)"
      "hum1 (%)" "Up2 (level 1) ALMTEMP002 threshold 35")
    string(FIND "${svg}" "${text}" at)
    if(at LESS 0)
      message(FATAL_ERROR "${OUTPUT} does not show \"${text}\"")
    endif()
  endforeach()
endif()
