#!/usr/bin/env python3
"""The desk tools' figures: korva-host replay, its drawing and the report on generated settings
and recordings of any length, measured as docs/performance.md gives them, and checked against
their bounds.

Settings: working mode 5, N members of four levels each (Up 30/28, Up2 40/38, Low 10/12,
Low2 5/7); N = 1,832 is the most the 512 KiB bound on a settings file holds. Recordings: a row a
second, each signal a triangle wave from 0 to 45 that crosses every level, the signals a round
apart in phase; a wave of 16 rounds makes an alarm-dense recording (every level of every signal
raised and cleared every 16 rounds), one of 100 rounds a busy one.

Each korva-host run is a child process whose CPU time (user and system, its gnuplot included)
and peak resident size come from wait4(2). The plug-in's own cost of a round is measured beside
replay's in the same run, by bench/round_cost.cpp on the same settings and recording, so that the
replay's pace is a ratio that holds on a loaded machine and from one machine to the next.

    bench/desk_figures.py BUILD_DIR            the full sizes (make bench-desk)
    bench/desk_figures.py BUILD_DIR --quick    smaller sizes, looser pace (CI)

Prints one line per figure and a summary; exits 1 when a figure is past its bound.
"""

import argparse
import datetime
import json
import os
import subprocess
import sys
import tempfile

LEVELS = {
    "Up": ("30", "28", "2"),
    "Up2": ("40", "38", "1"),
    "Low": ("10", "12", "2"),
    "Low2": ("5", "7", "1"),
}

# The plug-in's round of the pace figure's settings and recording takes 13 us on the machine of
# docs/performance.md; 20,000 rounds a second is 50 us a round, 3.75 times that.
PACE_RATIO = 3.75

MB = 1024 * 1024


class Sizes:
    def __init__(self, quick):
        self.quick = quick
        # Memory against signals: the largest settings over this many rounds, with and without
        # a drawing (100 MB at most).
        self.many_signals = 1832
        self.memory_rounds = 2500 if quick else 10000
        # Memory against rounds: 50 signals over these, the same within 10 %. The drawing's
        # columns and stretches reach their bound within the first 4,096 rounds.
        self.flat_rounds = (20000, 80000)
        # The report: 50 signals over this many rounds (200 MB, a page of 5 MB at most).
        self.report_rounds = 20000 if quick else 200000
        # The drawing: time at 4 x the rounds at most 4.4 x.
        self.plot_rounds = (5000, 20000) if quick else (50000, 200000)
        # The pace: 50 signals; the rounds measured, less a short run's start-up.
        self.pace_rounds = (500, 5000) if quick else (1000, 20000)
        # CI's machine shares its cores: the pace is held to the bound with room there.
        self.pace_ratio = PACE_RATIO * (1.5 if quick else 1.0)
        # The table: replay and the report at three lengths and three counts of signals.
        self.table_rounds = (1000, 10000, 100000) if not quick else ()
        self.table_signals = (50, 500, 1832) if not quick else ()


def write_settings(path, signals):
    members = {}
    for i in range(signals):
        member = {"SignalName": "s%d" % i, "ID": "A%05d" % i}
        for level, (value, recovery, alarm_level) in LEVELS.items():
            member[level + "Value"] = value
            member[level + "ReconverValue"] = recovery
            member[level + "AlarmLevel"] = alarm_level
        members["m%d" % i] = member
    with open(path, "w") as out:
        json.dump({"appSetting": {"b_mode": "5"}, "thresholdSetting": members}, out,
                  separators=(",", ":"))
    if os.path.getsize(path) > 512 * 1024:
        raise SystemExit("%s: %d signals are past the settings bound" % (path, signals))


def write_recording(path, signals, rounds, period):
    # Row r's cells are those of row r mod period: made once, written as often as needed.
    wave = []
    for step in range(period):
        x = 2.0 * step / period
        wave.append("%.1f" % (45.0 * (x if x <= 1 else 2 - x)))
    cells = [",".join(wave[(r + i) % period] for i in range(signals)) for r in range(period)]
    start = datetime.datetime(2024, 3, 5, 0, 0, 0)
    with open(path, "w") as out:
        out.write("time," + ",".join("s%d" % i for i in range(signals)) + "\n")
        for r in range(rounds):
            when = start + datetime.timedelta(seconds=r)
            out.write(when.strftime("%Y-%m-%d %H:%M:%S,") + cells[r % period] + "\n")


class Run:
    def __init__(self, cpu, peak_kb, output):
        self.cpu = cpu
        self.peak = peak_kb * 1024
        self.output = output


def measure(command):
    """Runs the command; its CPU time, peak resident size and standard error."""
    with tempfile.TemporaryFile() as err:
        child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=err)
        _, status, usage = os.wait4(child.pid, 0)
        err.seek(0)
        text = err.read().decode(errors="replace")
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("failed (%s): %s\n%s" % (status, " ".join(command), text))
    return Run(usage.ru_utime + usage.ru_stime, usage.ru_maxrss, text)


class Desk:
    def __init__(self, build, folder, sizes):
        self.host = os.path.join(build, "korva-host")
        self.plugin = os.path.join(build, "korva_f.so")
        self.round_cost = os.path.join(build, "korva-round-cost")
        self.folder = folder
        self.sizes = sizes
        self.made = {}
        self.failures = []

    def settings(self, signals):
        path = os.path.join(self.folder, "settings-%d.json" % signals)
        if path not in self.made:
            write_settings(path, signals)
            self.made[path] = True
        return path

    def recording(self, signals, rounds, period):
        path = os.path.join(self.folder, "rec-%d-%d-%d.csv" % (signals, rounds, period))
        if path not in self.made:
            write_recording(path, signals, rounds, period)
            self.made[path] = True
        return path

    def replay(self, signals, rounds, period, *extra):
        return measure([self.host, "replay", "--plugin", self.plugin,
                        "--settings", self.settings(signals),
                        "--readings", self.recording(signals, rounds, period)] + list(extra))

    def report(self, signals, rounds, period):
        page = os.path.join(self.folder, "report.html")
        run = measure([self.host, "report", "--plugin", self.plugin,
                       "--settings", self.settings(signals),
                       "--readings", self.recording(signals, rounds, period), "--output", page])
        run.page = os.path.getsize(page)
        return run

    def check(self, what, holds, text):
        print("%-7s %s" % ("ok" if holds else "FAILED", text))
        if not holds:
            self.failures.append(what)


def memory(desk):
    sizes = desk.sizes
    n, rounds = sizes.many_signals, sizes.memory_rounds
    short_rounds, long_rounds = sizes.flat_rounds
    drawing = ("--plot", os.path.join(desk.folder, "m.svg"))
    for extra, name in (((), "replay"), (drawing, "replay --plot")):
        many = desk.replay(n, rounds, 16, *extra)
        desk.check(name, many.peak < 100 * MB,
                   "%s, %d signals, %d alarm-dense rounds: peak %.1f MB (bound 100 MB)"
                   % (name, n, rounds, many.peak / MB))
        short = desk.replay(50, short_rounds, 16, *extra)
        long = desk.replay(50, long_rounds, 16, *extra)
        desk.check(name + " growth", long.peak <= short.peak * 1.1,
                   "%s, 50 signals: peak %.1f MB at %d rounds, %.1f MB at %d (within 10 %%)"
                   % (name, short.peak / MB, short_rounds, long.peak / MB, long_rounds))


def report(desk):
    rounds = desk.sizes.report_rounds
    run = desk.report(50, rounds, 16)
    desk.check("report", run.peak < 200 * MB and run.page < 5 * MB,
               "report, 50 signals, %d alarm-dense rounds: %.1f s, peak %.1f MB (bound 200 MB),"
               " page %.2f MB (bound 5 MB)" % (rounds, run.cpu, run.peak / MB, run.page / MB))


def drawing(desk):
    short_rounds, long_rounds = desk.sizes.plot_rounds
    svg = os.path.join(desk.folder, "p.svg")
    short = desk.replay(50, short_rounds, 16, "--quiet", "--plot", svg)
    long = desk.replay(50, long_rounds, 16, "--quiet", "--plot", svg)
    ratio = long.cpu / short.cpu
    factor = long_rounds / short_rounds
    desk.check("plot", ratio <= 4.4 * factor / 4,
               "replay --plot, 50 signals, alarm-dense: %.1f s at %d rounds, %.1f s at %d:"
               " x %.2f for x %g the rounds (bound x %.2f)"
               % (short.cpu, short_rounds, long.cpu, long_rounds, ratio, factor,
                  4.4 * factor / 4))


def plugin_round(desk, settings, recording):
    run = subprocess.run([desk.round_cost, settings, recording], capture_output=True, text=True,
                         check=True)
    # "plug-in round: N ns (R rounds)"
    return float(run.stderr.split("plug-in round:")[1].split("ns")[0]) / 1e9


def pace(desk):
    short_rounds, long_rounds = desk.sizes.pace_rounds
    for extra, name in (((), "replay"), (("--quiet",), "replay --quiet"),
                        (("--trace",), "replay --trace")):
        short = desk.replay(50, short_rounds, 100, *extra)
        long = desk.replay(50, long_rounds, 100, *extra)
        per_round = (long.cpu - short.cpu) / (long_rounds - short_rounds)
        plugin = plugin_round(desk, desk.settings(50), desk.recording(50, long_rounds, 100))
        ratio = per_round / plugin
        text = ("%s, 50 signals, a wave of 100 rounds: %.1f us a round (%d rounds a second),"
                " the plug-in's own %.1f us: x %.2f" % (name, per_round * 1e6, 1 / per_round,
                                                      plugin * 1e6, ratio))
        if extra:
            print("        " + text)
        else:
            desk.check("pace", ratio <= desk.sizes.pace_ratio,
                       text + " (bound x %.2f)" % desk.sizes.pace_ratio)


def table(desk):
    """Time and memory against rounds and signals, for docs/performance.md."""
    if not desk.sizes.table_rounds:
        return
    print("\n| Command | Signals | Rounds | CPU time | Peak memory |")
    print("|---|---|---|---|---|")
    rows = [(50, rounds) for rounds in desk.sizes.table_rounds]
    rows += [(n, 10000) for n in desk.sizes.table_signals if n != 50]
    svg = os.path.join(desk.folder, "t.svg")
    for signals, rounds in rows:
        for name, run in (
                ("replay", lambda: desk.replay(signals, rounds, 16)),
                ("replay --plot", lambda: desk.replay(signals, rounds, 16, "--quiet", "--plot",
                                                      svg)),
                ("report", lambda: desk.report(signals, rounds, 16))):
            done = run()
            print("| `%s` | %d | %d | %.2f s | %.1f MB |" % (name, signals, rounds, done.cpu,
                                                           done.peak / MB))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="the build tree: korva-host, korva_f.so, korva-round-cost")
    parser.add_argument("--quick", action="store_true", help="CI's smaller sizes")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="korva-desk-") as folder:
        desk = Desk(args.build, folder, Sizes(args.quick))
        for part in (pace, drawing, report, memory, table):
            part(desk)
    if desk.failures:
        print("desk figures: %d past their bound: %s" % (len(desk.failures),
                                                        ", ".join(desk.failures)))
        return 1
    print("desk figures: every figure within its bound")
    return 0


if __name__ == "__main__":
    sys.exit(main())
