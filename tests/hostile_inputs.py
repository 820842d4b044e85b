#!/usr/bin/env python3
"""korva-host on hostile and malformed inputs: devices, FIFOs, endless lines, files past their
bound, NUL bytes, a flood of blank command lines. Each case must end within 5 seconds and under
100 MB of peak memory, with its exit status and a message that names the file and the place.

Usage: hostile_inputs.py EXAMPLES_DIR MEMORY_BOUND_MB [EMULATOR...] HOST
MEMORY_BOUND_MB 0 measures nothing (a sanitizer's shadow memory makes the figure meaningless).
"""
import os
import resource
import subprocess
import sys
import tempfile
import time

SECONDS = 5


def run(command, stdin_path, cwd):
    """Runs command with stdin from stdin_path; gives (exit, stdout, stderr, seconds, peak MB)."""
    with open(stdin_path, "rb") as stdin, tempfile.TemporaryFile() as out, \
            tempfile.TemporaryFile() as err:
        start = time.monotonic()
        process = subprocess.Popen(command, stdin=stdin, stdout=out, stderr=err, cwd=cwd,
                                   env=dict(os.environ, TZ="UTC"))
        deadline = start + 3 * SECONDS
        while True:
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() > deadline:
                process.kill()
                pid, status, usage = os.wait4(process.pid, 0)
                break
            time.sleep(0.01)
        seconds = time.monotonic() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        return (process.returncode, out.read().decode(errors="replace"),
                err.read().decode(errors="replace"), seconds, usage.ru_maxrss / 1024)


def main():
    examples, bound_mb, *host = sys.argv[1:]
    bound_mb = int(bound_mb)
    settings = os.path.join(examples, "mode5", "settings.json")
    failures = []
    slowest = largest_peak = 0
    with tempfile.TemporaryDirectory() as work:
        def path(name):
            return os.path.join(work, name)

        def write(name, data):
            with open(path(name), "wb") as f:
                f.write(data)
            return name

        os.mkfifo(path("fifo"))
        # Sparse: a gigabyte that takes no disk.
        with open(path("huge.json"), "wb") as f:
            f.truncate(1 << 30)
        write("large.json", b"{" + b" " * (1 << 19) + b"}")
        write("nul.json", b'{"appSetting": {"b_mode": "5"}}\0{"this is": garbage')
        write("after.json", b'{"appSetting": {"b_mode": "5"}}\n{"this is": "more"}\n')
        write("nul.jsonl", b'{"show": {}}\0garbage\n')
        write("commas.csv", b"," * (1 << 20) + b"\n1\n")
        write("blank.txt", b"\n" * (20 << 20) + b"json\n")
        # The largest settings read, in jsoncpp's costliest shape: a value per two bytes.
        largest = b'{"appSetting": {"b_mode": "5"}, "x": [' + b"0," * ((1 << 18) - 40) + b"0]}"
        write("largest.json", largest)
        empty = write("empty", b"")

        simulate = ["run", "--settings", settings, "--simulate", "--interval", "10"]
        cases = [
            # (name, arguments, stdin, exit status, text the output must hold)
            ("settings /dev/zero", ["check", "--settings", "/dev/zero"], empty, 1,
             "cannot read settings /dev/zero: a character device, not a regular file"),
            ("settings FIFO", ["check", "--settings", "fifo"], empty, 1,
             "cannot read settings fifo: a FIFO, not a regular file"),
            ("settings of 1 GiB", ["check", "--settings", "huge.json"], empty, 1,
             "cannot read settings huge.json: larger than 524288 bytes, the most a settings "
             "file may hold"),
            ("settings past the bound", ["check", "--settings", "large.json"], empty, 1,
             "larger than 524288 bytes"),
            ("settings at the bound", ["check", "--settings", "largest.json"], empty, 1,
             "working mode 5"),
            ("settings with a NUL byte", ["check", "--settings", "nul.json"], empty, 2,
             "error: nul.json: not valid JSON (line 1, column 32: a NUL byte"),
            ("settings with text after them", ["check", "--settings", "after.json"], empty, 2,
             "Line 2, Column 1 Extra non-whitespace after JSON value."),
            ("run's settings FIFO", ["run", "--settings", "fifo", "--simulate"], empty, 1,
             "cannot read settings fifo: a FIFO, not a regular file"),
            ("script FIFO", ["replay", "fifo"], empty, 1,
             "cannot read script fifo: a FIFO, not a regular file"),
            ("script /dev/zero", ["replay", "/dev/zero"], empty, 1,
             "cannot read script /dev/zero: a character device, not a regular file"),
            ("script on standard input from /dev/zero", ["replay", "-"], "/dev/zero", 2,
             "standard input:1: longer than 528384 bytes, the most a script line may hold"),
            ("script on standard input from /dev/urandom", ["replay", "-"], "/dev/urandom", 2,
             "standard input:"),
            ("script line with a NUL byte", ["replay", "nul.jsonl"], empty, 2,
             "nul.jsonl:1: a NUL byte at column 13"),
            ("readings FIFO", ["replay", "--settings", settings, "--readings", "fifo"], empty, 1,
             "cannot read readings fifo: a FIFO, not a regular file"),
            ("readings /dev/zero", ["replay", "--settings", settings, "--readings", "/dev/zero"],
             empty, 1, "cannot read readings /dev/zero: a character device, not a regular file"),
            ("readings header of 1 MiB of commas",
             ["replay", "--settings", settings, "--readings", "commas.csv"], empty, 2,
             "commas.csv:1: longer than 65536 bytes, the most a line of readings may hold"),
            ("report's readings FIFO",
             ["report", "--settings", settings, "--readings", "fifo", "--output", "r.html"],
             empty, 1, "cannot read readings fifo: a FIFO, not a regular file"),
            ("run's standard input from /dev/zero", simulate + ["--rounds", "100"], "/dev/zero",
             2, "standard input:1: longer than 4096 bytes, the most a command line may hold"),
            ("20 MB of blank command lines", simulate + ["--rounds", "3"], path("blank.txt"), 0,
             "summary: 3 rounds (3 completed"),
        ]
        for name, arguments, stdin, status, text in cases:
            stdin = stdin if os.path.isabs(stdin) else path(stdin)
            code, out, err, seconds, peak = run(host + arguments, stdin, work)
            slowest = max(slowest, seconds)
            largest_peak = max(largest_peak, peak)
            problems = []
            if code != status:
                problems.append("exit %d, not %d" % (code, status))
            if text not in out + err:
                problems.append("no %r" % text)
            if "bad_alloc" in err:
                problems.append("std::bad_alloc")
            if seconds > SECONDS:
                problems.append("%.1f s" % seconds)
            if bound_mb and peak > bound_mb:
                problems.append("%.0f MB at the peak" % peak)
            if problems:
                failures.append("%s: %s\n%s%s" % (name, ", ".join(problems), out[-2000:],
                                                  err[-2000:]))
    if failures:
        sys.exit("\n".join(failures))
    print("%d cases refused or read: slowest %.1f s, largest peak %.0f MB"
          % (len(cases), slowest, largest_peak))


if __name__ == "__main__":
    main()
