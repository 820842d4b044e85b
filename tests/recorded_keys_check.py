#!/usr/bin/env python3
"""A recording made by run --record replays, whatever register key check lets through: for
each key below, the simulated device's second register is given it, run records three rounds,
and replay --readings of the recording must read back every round's readings as run printed
them.

Usage: recorded_keys_check.py SETTINGS [EMULATOR...] HOST
SETTINGS is a working-mode-5 settings file of the simulated device (tests/run/settings.json).
"""
import json
import os
import subprocess
import sys
import tempfile

KEYS = {
    "a comma": "a,b",
    "a quote": 'q"uote',
    "blanks at its ends": " blank ",
    "a line end": "line\nend",
    "a CR LF": "cr\r\nend",
    "a tab": "tab\tkey",
    "the time column's name": "time",
    "a NUL byte": "nul\0key",
    "Chinese": "湿度",
}


def readings_lines(text):
    """The readings of each round, as the readable log prints them (after the time)."""
    return [line.split(" ", 2)[2] for line in text.splitlines() if ": readings: " in line]


def check_key(host, base, what, key):
    with tempfile.TemporaryDirectory() as folder:
        settings = json.loads(json.dumps(base))
        settings["modbusSetting"]["registers"][1]["key"] = key
        with open(os.path.join(folder, "meter.json"), "w") as f:
            json.dump(settings, f)
        run = subprocess.run(host + ["run", "--settings", "meter.json", "--simulate", "--rounds",
                                     "3", "--interval", "0", "--record", "rec", "--clock",
                                     "2024-03-05 09:07:03"],
                             cwd=folder, capture_output=True, text=True, timeout=60)
        if run.returncode != 0:
            return "run: exit %d: %s" % (run.returncode, run.stderr)
        replay = subprocess.run(host + ["replay", "--settings", "meter.json", "--readings",
                                        "rec/meter.csv"],
                                cwd=folder, capture_output=True, text=True, timeout=60)
        if replay.returncode != 0:
            return "replay: exit %d: %s" % (replay.returncode, replay.stderr)
        recorded, replayed = readings_lines(run.stdout), readings_lines(replay.stdout)
        if len(recorded) != 3 or recorded != replayed:
            return "run read %s, the replay %s" % (recorded, replayed)
    return None


def main():
    settings_path, *host = sys.argv[1:]
    with open(settings_path) as f:
        base = json.load(f)
    failed = 0
    for what, key in KEYS.items():
        problem = check_key(host, base, what, key)
        print(("FAIL %s: %s" % (what, problem)) if problem else "ok   " + what)
        failed += 1 if problem else 0
    print("%d passed, %d failed" % (len(KEYS) - failed, failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
