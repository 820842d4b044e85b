"""run --watch on a real terminal: tmux runs korva-host in a pane, capture-pane reads the screen while
it runs and after it ends. While it runs, the pane must hold one screen redrawn in place (its
header on the first line, one header only) for a round before the last; after it ends, the normal
screen must hold what was printed before the watch (the settings' warnings), the last round's
screen once, with the readings, the raised alarm and the last events, and the summary below it.

With --pane COLUMNSxROWS the pane is that size, and every screen seen while it runs must fit it:
its header on the first line, never scrolled, no line wrapped and no character cut in two, no
line cut right after a number (a cut line ends in "…", never after a word holding a digit, which
could be a number cut short), every alarm message's threshold whole or left out, and each
device's section whole: its readings (or how many are not
shown), its alarms (the raised levels, or how many are not shown, and the line of those clear),
its last events (or how many are not shown). Made 4 rows smaller while it runs, the pane must get
screens of the new size. What else the screens must show:
  --expect readings-cut   a line saying how many readings are not shown, and the reading whose
                          key of Chinese characters is wider than the pane (ending in TAILMARK)
  --expect units          every reading of the example meter with its value and unit
  --site UNITS            a site of one device per unit, on a Modbus TCP line served by
                          python3-pymodbus (tests/peers/pymodbus_slave.py); the settings are
                          WORKDIR/meter.json, and ARG... is given "--site SITE_FILE": the screen
                          has a section per device, or a line saying how many are not shown

Usage: watch_tmux_check.py [--pane COLUMNSxROWS] [--expect WHAT] [--site UNITS] WORKDIR PROGRAM
                           ARG...
(exit 77: no tmux, the test is skipped)
"""

import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
# A device's screen, or a section of a site's: "korva-host run --simulate: round 3, ...",
# "korva-host meter-1 on cabinet: round 3, ...".
HEADER = re.compile(r"^korva-host (.+?): round (\d+), ")
SITE_TITLE = re.compile(r"^korva-host run --site ")
NOT_SHOWN = r"  \(\d+ {} not shown: the terminal is too small\)"
# A word holding a digit right before the mark: what could be a number cut short.
NUMBER_CUT = re.compile(r"[0-9A-Za-z.:+\-_]*[0-9][0-9A-Za-z.:+\-_]*…$")
PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "peers", "pymodbus_slave.py")
# Every unit's temperature rises over meter.json's threshold (30) and falls again.
SITE_REGISTERS = ('{"holding": {"0": [215, 230, 250, 310, 320, 275, 250, 240, 310, 320], '
                  '"1": 455}, "input": {"0": 17254, "1": 32768}}')


def thresholds_of(settings):
    """The threshold values of the settings' levels (UpValue, Up2Value, LowValue, ...)."""
    with open(settings, encoding="utf-8") as file:
        levels = json.load(file).get("thresholdSetting", {})
    return {float(value) for level in levels.values() for key, value in level.items()
            if key.endswith("Value") and "Reconver" not in key}


def whole_message(line, thresholds):
    """Whether the reading in an alarm message is followed by what follows it, or left out, and
    its threshold is one of the settings' or left out."""
    reading = re.search(r"当前值([-0-9.]*)(.?)", line)
    if reading.group(1) == "":
        return reading.group(2) == "…"
    if reading.group(2) not in ("高", "低"):
        return False
    threshold = re.search(r"阈值:?([-0-9.]*)(.?)", line[reading.end():])
    return threshold is None or (threshold.group(1) == "" and threshold.group(2) == "…") or (
        threshold.group(1) != "" and float(threshold.group(1)) in thresholds)


def headers(lines):
    return [int(m.group(2)) for m in map(HEADER.match, lines) if m]


def sections(lines):
    """Each device's lines: from its header to the next one."""
    starts = [i for i, line in enumerate(lines) if HEADER.match(line)]
    return [lines[a:b] for a, b in zip(starts, starts[1:] + [len(lines)])]


def matches(pattern, lines):
    return any(re.fullmatch(pattern, line) for line in lines)


def section_problems(section):
    """What a device's section misses: each of its parts, whole or with its line of those not
    shown."""
    readings = "readings" in section or matches(NOT_SHOWN.format("readings?"), section)
    alarms = "alarms" in section and (
        matches(r"  \d+ levels? clear|  \(none evaluated yet\)", section) or
        any(line.startswith("  RAISED ") for line in section))
    events = "last events" in section or matches(NOT_SHOWN.format("events?"), section)
    missing = [what for what, ok in [("its readings", readings), ("its alarms", alarms),
                                     ("its last events", events)] if not ok]
    return ["a section without " + ", ".join(missing)] if missing else []


def fitted_problems(shown, rows, thresholds, expect, units):
    """What a screen seen while it ran misses, in a pane of `rows` rows, with the settings'
    `thresholds`."""
    lines = shown.splitlines()
    site = units is not None
    first = SITE_TITLE.match(lines[0]) if site else HEADER.match(lines[0])
    wanted = {
        "its header on the first line, once": first is not None and
        (site or len(headers(lines)) == 1),
        "no more lines than the pane has": len(lines) <= rows,
        # A line wider than the pane wraps: its end shows up on the next row.
        "no line wrapped": not any("TAILMARK" in line for line in lines),
        "no character cut in two": not any("\ufffd" in line or line.startswith("温")
                                           or line.startswith("度") for line in lines),
        "no line cut right after a number": not any(NUMBER_CUT.search(line) for line in lines),
        # The plug-in's alarm message, "当前值30.2000008高于阈值:30": cut short, its numbers
        # would be others ("当前值3", "阈值:3").
        "every alarm message's numbers whole": all(
            whole_message(line, thresholds) for line in lines if "当前值" in line),
    }
    if "readings-cut" in expect:
        wanted["how many readings are not shown"] = matches(NOT_SHOWN.format("readings?"), lines)
    if "units" in expect:
        wanted["every reading with its unit"] = all(
            matches(r"  {} +[-0-9.]+{}".format(key, unit), lines)
            for key, unit in [("temp1", " °C"), ("hum1", " %"), ("setpoint", ""),
                              ("volt1", ""), ("runHours", "")])
    if site:
        count = len(sections(lines))
        wanted["a section per device, or how many are not shown"] = count == len(units) or (
            0 < count < len(units) and lines[-1] == "  ({} device{} not shown: the terminal is "
            "too small)".format(len(units) - count, "" if len(units) - count == 1 else "s"))
    problems = [what for what, ok in wanted.items() if not ok]
    for section in sections(lines):
        problems += section_problems(section)
    return problems


def check_fitted(running, screen, rows, resized, thresholds, expect, units):
    """The checks of a pane of `rows` rows: exits with the problems found."""
    problems = []
    last = 12 if units is not None else 8
    at, resized_after = resized if resized is not None else (len(running), None)
    # The screen drawn before the pane was made smaller, as tmux shows it in the smaller pane
    # until the next redraw, is no screen of either size: the screens of the round the pane was
    # made smaller in and of the next one are left out.
    newer = [any(resized_after + 1 < r for r in headers(s.splitlines()))
             if resized_after is not None else False for s in running]
    mid_run = [s for i, s in enumerate(running) if (i < at or newer[i]) and s.strip() and
               any(0 < r < last for r in headers(s.splitlines()))]
    if not mid_run:
        problems.append("no screen of a round before the last was seen at the pane's top "
                        "while it ran (a screen taller than the pane scrolls its header away)")
    # The screens drawn after the pane was made 4 rows smaller.
    after_resize = [s for i, s in enumerate(running) if i >= at and newer[i] and s in mid_run]
    if mid_run and not after_resize:
        problems.append("no screen was seen after the pane was made smaller")
    wide_key_seen = False
    seen_missing = set()  # each thing missing is said once, with the first screen missing it
    for shown in mid_run:
        missing = [what for what in fitted_problems(
            shown, rows - 4 if shown in after_resize else rows, thresholds, expect, units)
                   if what not in seen_missing]
        wide_key_seen |= any(line.startswith("  a温度温度") for line in shown.splitlines())
        if missing:
            seen_missing.update(missing)
            problems.append("while it ran, a screen without " + ", ".join(missing) + ":\n" +
                            shown)
    if mid_run and "readings-cut" in expect and not wide_key_seen:
        problems.append("the reading with the wide key was never on the screen")
    if "EXIT=0" not in screen or not any(" summary: {} rounds".format(last) in line
                                         for line in screen.splitlines()):
        problems.append("after the end, no summary of {} rounds and exit status 0".format(last))
    if problems:
        sys.exit("\n".join(problems) + "\nscreen after the end:\n" + screen)
    print(f"{len(mid_run)} screens seen while it ran, each fitting the pane; the first:\n"
          f"{mid_run[0]}\nthe last, after the pane was made {rows - 4} rows high:\n"
          f"{after_resize[-1]}")


def check_after_end(running, screen):
    """The checks of a pane taller than the screen: exits with the problems found."""
    problems = []
    # Mid-run: one screen, at the top of the pane, for a round before the last.
    mid_run = [s for s in running if any(0 < r < 8 for r in headers(s.splitlines()))]
    if not mid_run:
        problems.append("no screen of a round before the last was seen while it ran")
    for shown in mid_run:
        lines = shown.splitlines()
        if len(headers(lines)) != 1 or not HEADER.match(lines[0]):
            problems.append("while it ran, the pane held more than one screen, or not at its "
                            "top:\n" + shown)
            break
        if any("block published" in line for line in lines):
            problems.append("while it ran, the rounds' lines scrolled by:\n" + shown)
            break
    # After the end: the normal screen.
    lines = screen.splitlines()
    if headers(lines) != [8]:
        problems.append(f"after the end, the screen headers are of rounds {headers(lines)}, "
                        "not round 8's once")
    for wanted in ["warning: watch.json", "readings", "  temp1     31.2", "alarms",
                   "  RAISED temp1 ALMTEMP001 (level 2)", "last events",
                   "round 7: alarm raised: temp1 ALMTEMP001 (level 2)", " summary: 8 rounds",
                   "EXIT=0"]:
        if not any(wanted in line for line in lines):
            problems.append(f"after the end, no line with {wanted!r}")
    at = {name: next((i for i, line in enumerate(lines) if name in line), -1)
          for name in ["warning: watch.json", "korva-host run --simulate: round 8",
                       " summary: 8 rounds"]}
    if not at["warning: watch.json"] < at["korva-host run --simulate: round 8"] < \
            at[" summary: 8 rounds"]:
        problems.append("after the end, the warnings, the last screen and the summary are not "
                        "in that order")
    if problems:
        sys.exit("\n".join(problems) + "\nscreen after the end:\n" + screen)
    print(f"{len(mid_run)} screens seen while it ran; after the end:\n{screen}")


def serve_site(units, workdir, folder):
    """A pymodbus slave of `units` on Modbus TCP, and a site file of a device per unit on it."""
    peer = subprocess.Popen(["/usr/bin/python3", PEER, "tcp:", ",".join(units), SITE_REGISTERS],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    if peer.stdout.readline().strip() != "ready":
        peer.kill()
        sys.exit("the pymodbus slave did not start (python3-pymodbus installed?)")
    peer.stdin.write("port\n")
    peer.stdin.flush()
    port = peer.stdout.readline().strip()
    devices = "".join(f"      - {{name: meter-{i + 1}, settings: {workdir}/meter.json, "
                      f"slave: {unit}, dataId: {i + 1}}}\n" for i, unit in enumerate(units))
    site = os.path.join(folder, "site.yaml")
    with open(site, "w", encoding="utf-8") as file:
        file.write(f"interval: 100\nlines:\n  - name: cabinet\n    tcp: 127.0.0.1:{port}\n"
                   f"    timeoutMs: 300\n    devices:\n{devices}")
    return peer, site


def watch(tmux, columns, rows, workdir, command, resize):
    """The screens seen while the command ran, and the one after it ended."""
    shell = f"cd {shlex.quote(workdir)} && {shlex.join(command)}; echo EXIT=$?; sleep 60"
    subprocess.run(tmux + ["new-session", "-d", "-s", "watch", "-x", str(columns), "-y",
                           str(rows), shell], check=True)
    running = []
    resized = None  # when the pane was made smaller: the screens seen till then, and the round
    try:
        screen = ""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            screen = subprocess.run(tmux + ["capture-pane", "-p"], capture_output=True,
                                    text=True, check=True).stdout
            if "EXIT=" in screen:
                break
            running.append(screen)
            shown_rounds = headers(screen.splitlines())
            if resize and resized is None and shown_rounds and min(shown_rounds) >= 2:
                # Smaller while it runs: the next screens must fit the new size (SIGWINCH).
                subprocess.run(tmux + ["resize-window", "-t", "watch", "-x", str(columns),
                                       "-y", str(rows - 4)], check=True)
                resized = (len(running), max(shown_rounds))
            time.sleep(0.03)
    finally:
        subprocess.run(tmux + ["kill-server"], check=False)
    return running, screen, resized


def main():
    if shutil.which("tmux") is None:
        print("tmux is not installed: scripts/install-deps.sh native installs it")
        sys.exit(SKIPPED)
    args = sys.argv[1:]
    columns, rows = 120, 50
    fitting = False
    expect = []
    units = None
    while args[0] in ("--pane", "--expect", "--site"):
        option, value, args = args[0], args[1], args[2:]
        if option == "--pane":
            fitting = True
            columns, rows = map(int, value.split("x"))
        elif option == "--expect":
            expect.append(value)
        else:
            units = value.split(",")
    workdir, command = args[0], args[1:]
    # A server of its own, on its own socket, so nothing else's session is touched.
    tmux = ["tmux", "-L", f"korva-watch-{os.getpid()}", "-f", "/dev/null"]
    peer = None
    with tempfile.TemporaryDirectory() as folder:
        try:
            if units is not None:
                peer, site = serve_site(units, os.path.abspath(workdir), folder)
                command = command + ["--site", site]
            running, screen, resized = watch(tmux, columns, rows, workdir, command, fitting)
        finally:
            if peer is not None:
                peer.kill()
                peer.wait()
    if fitting:
        settings = os.path.join(workdir, "meter.json" if units is not None else
                                command[command.index("--settings") + 1])
        check_fitted(running, screen, rows, resized, thresholds_of(settings), expect, units)
    else:
        check_after_end(running, screen)


if __name__ == "__main__":
    main()
