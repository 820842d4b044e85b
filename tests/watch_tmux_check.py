"""run --watch on a real terminal: tmux runs korva-host in a pane, capture-pane reads the
screen while it runs and after it ends. While it runs, the pane must hold one screen redrawn in
place (its header on the first line, one header only) for a round before the last; after it
ends, the normal screen must hold what was printed before the watch (the settings' warnings), the
last round's screen once, with the readings, the raised alarm and the last events, and the
summary below it.

With --pane COLUMNSxROWS the pane is that small and the settings have more readings than fit:
while it runs, every screen must fit the pane (its header on the first line, never scrolled),
show the alarm levels and the last events, say in one line how many readings are not shown, and
cut a line wider than the pane (a key of Chinese characters ending in TAILMARK) at a character's
boundary instead of wrapping it. Made 4 rows smaller while it runs, the pane must get screens of
the new size.

Usage: watch_tmux_check.py [--pane COLUMNSxROWS] WORKDIR PROGRAM ARG...
(exit 77: no tmux, the test is skipped)
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import time

SKIPPED = 77
HEADER = re.compile(r"^korva-host run --simulate: round (\d+), ")


def headers(lines):
    return [int(m.group(1)) for m in map(HEADER.match, lines) if m]


def fitted_problems(running, screen, rows, resized_after):
    """The checks of a pane smaller than the screen: exits with the problems found."""
    problems = []
    mid_run = [s for s in running if any(0 < r < 8 for r in headers(s.splitlines()))]
    if not mid_run:
        problems.append("no screen of a round before the last was seen at the pane's top "
                        "while it ran (a screen taller than the pane scrolls its header away)")
    # The screens drawn after the pane was made 4 rows smaller.
    after_resize = [s for s in mid_run if resized_after is not None and
                    any(resized_after < r for r in headers(s.splitlines()))]
    if mid_run and not after_resize:
        problems.append("no screen was seen after the pane was made smaller")
    wide_key_seen = False
    for shown in mid_run:
        pane_rows = rows - 4 if shown in after_resize else rows
        lines = shown.splitlines()
        wanted = {
            "its header on the first line, once": len(headers(lines)) == 1 and HEADER.match(
                lines[0]) is not None,
            "the alarm level": any("temp1 ALMTEMP001 (level 2)" in line for line in lines),
            "the last events": "last events" in lines,
            "how many readings are not shown": any(
                re.fullmatch(r"  \(\d+ readings not shown: the terminal is too small\)", line)
                for line in lines),
            "no more lines than the pane has": len(lines) <= pane_rows,
            # A line wider than the pane wraps: its end shows up on the next row.
            "no line wrapped": not any("TAILMARK" in line for line in lines),
            "no character cut in two": not any("\ufffd" in line or line.startswith("温")
                                               or line.startswith("度") for line in lines),
        }
        wide_key_seen |= any(line.startswith("  a温度温度") for line in lines)
        missing = [what for what, ok in wanted.items() if not ok]
        if missing:
            problems.append("while it ran, a screen without " + ", ".join(missing) + ":\n" +
                            shown)
            break
    if mid_run and not wide_key_seen:
        problems.append("the reading with the wide key was never on the screen")
    lines = screen.splitlines()
    if "EXIT=0" not in screen or not any(" summary: 8 rounds" in line for line in lines):
        problems.append("after the end, no summary of 8 rounds and exit status 0")
    if problems:
        sys.exit("\n".join(problems) + "\nscreen after the end:\n" + screen)
    print(f"{len(mid_run)} screens seen while it ran, each fitting the pane; the first:\n"
          f"{mid_run[0]}\nthe last, after the pane was made {rows - 4} rows high:\n"
          f"{after_resize[-1]}")


def main():
    if shutil.which("tmux") is None:
        print("tmux is not installed: scripts/install-deps.sh native installs it")
        sys.exit(SKIPPED)
    args = sys.argv[1:]
    columns, rows = 120, 50
    fitting = args[0] == "--pane"
    if fitting:
        columns, rows = map(int, args[1].split("x"))
        args = args[2:]
    workdir, command = args[0], args[1:]
    # A server of its own, on its own socket, so nothing else's session is touched.
    tmux = ["tmux", "-L", f"korva-watch-{os.getpid()}", "-f", "/dev/null"]
    shell = f"cd {shlex.quote(workdir)} && {shlex.join(command)}; echo EXIT=$?; sleep 60"
    subprocess.run(tmux + ["new-session", "-d", "-s", "watch", "-x", str(columns), "-y",
                           str(rows), shell], check=True)
    running = []  # the screens captured while korva-host ran
    resized_after = None  # the round after which the pane was made smaller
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
            if fitting and resized_after is None and shown_rounds and shown_rounds[0] >= 2:
                # Smaller while it runs: the next screens must fit the new size (SIGWINCH).
                subprocess.run(tmux + ["resize-window", "-t", "watch", "-x", str(columns),
                                       "-y", str(rows - 4)], check=True)
                resized_after = shown_rounds[0]
            time.sleep(0.03)
    finally:
        subprocess.run(tmux + ["kill-server"], check=False)
    if fitting:
        fitted_problems(running, screen, rows, resized_after)
        return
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


if __name__ == "__main__":
    main()
