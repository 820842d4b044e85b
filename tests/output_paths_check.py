#!/usr/bin/env python3
"""Every file korva-host writes for an option, held to one rule (io/output_target.h): --plot of
replay, run and test, test's --junit, report's --output, run's --history and run's --record.

For each output, each case below: an empty path, a folder, one of the command's own inputs
(under another name, by a symbolic link), a FIFO, a link to /dev/full and a file size limit
(RLIMIT_FSIZE, which fails a write part of the way as a full disk does). Each must be refused
or fail with exit status 1 (2 for the empty path, a bad command line) and a message naming the
option or file and the reason, within seconds; and afterwards the target and the inputs are as
they were and no temporary file is left beside them.

Usage: output_paths_check.py SOURCE_DIR [EMULATOR...] HOST
"""
import hashlib
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

SECONDS = 60
FIXTURES = {
    "settings.json": "examples/mode5/settings.json",
    "readings.csv": "examples/mode5/readings.csv",
    "alarms.test.yaml": "examples/mode5/alarms.test.yaml",
    "run.json": "tests/run/settings.json",
}
SIMULATED = ["--simulate", "--rounds", "3", "--interval", "0"]
# name: (the command line without the output, the option, the suffix, an input of the command)
OUTPUTS = {
    "replay_plot": (["replay", "--settings", "settings.json", "--readings", "readings.csv"],
                    "--plot", ".svg", "readings.csv"),
    "run_plot": (["run", "--settings", "settings.json"] + SIMULATED, "--plot", ".svg",
                 "settings.json"),
    "test_plot": (["test", "alarms.test.yaml", "--run", "humidity"], "--plot", ".svg",
                  "alarms.test.yaml"),
    "test_junit": (["test", "alarms.test.yaml"], "--junit", ".xml", "alarms.test.yaml"),
    "report_output": (["report", "--settings", "settings.json", "--readings", "readings.csv"],
                      "--output", ".html", "readings.csv"),
    "run_history": (["run", "--settings", "run.json"] + SIMULATED, "--history", ".bin",
                    "run.json"),
}


class Failure(Exception):
    pass


def limit_file_size(size):
    def limited():
        # A write past the limit then fails with EFBIG instead of ending the program.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
    return limited


def run(host, folder, args, preexec=None):
    try:
        done = subprocess.run(host + args, cwd=folder, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=SECONDS, preexec_fn=preexec,
                              env=dict(os.environ, TZ="UTC"))
    except subprocess.TimeoutExpired:
        raise Failure("still running after %d s: %s" % (SECONDS, " ".join(args)))
    return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(
        errors="replace")


def snapshot(folder):
    """Every entry of the folder, with the content of each file."""
    seen = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.islink(path):
            seen[name] = "-> " + os.readlink(path)
        elif os.path.isfile(path):
            with open(path, "rb") as f:
                seen[name] = hashlib.sha256(f.read()).hexdigest()
        else:
            seen[name] = "folder" if os.path.isdir(path) else "special"
    return seen


def expect(host, folder, args, status, said, preexec=None):
    """Runs args; the exit status must be status and standard error hold said, and the folder
    must be as it was."""
    before = snapshot(folder)
    code, out, err = run(host, folder, args, preexec)
    if code != status or said not in err:
        raise Failure("exit %d, not %d, or %r not said\nstdout: %s\nstderr: %s"
                      % (code, status, said, out[-2000:], err))
    after = snapshot(folder)
    if after != before:
        changed = sorted(set(before.items()) ^ set(after.items()))
        raise Failure("the folder changed: %s" % changed)


def file_cases(host, folder, name):
    command, option, suffix, an_input = OUTPUTS[name]
    target = "out" + suffix

    def given(path):
        return command + [option, path]

    yield "empty path", lambda: expect(host, folder, given(""), 2,
                                       option + ' takes a path, not ""')

    def a_folder():
        os.mkdir(os.path.join(folder, target))
        expect(host, folder, given(target), 1, "cannot write %s: a folder" % target)
    yield "a folder", a_folder

    def its_input():
        os.symlink(an_input, os.path.join(folder, target))
        expect(host, folder, given(target), 1,
               "cannot write %s: is the input %s of this command" % (target, an_input))
    yield "its own input by a link", its_input

    def fifo():
        os.mkfifo(os.path.join(folder, target))
        expect(host, folder, given(target), 1, "cannot write %s: a FIFO" % target)
    yield "a FIFO", fifo

    def full():
        os.symlink("/dev/full", os.path.join(folder, target))
        expect(host, folder, given(target), 1, "No space left on device")
    yield "a link to /dev/full", full

    def size_limit():
        with open(os.path.join(folder, target), "wb") as f:
            f.write(b"an earlier run's output\n")
        # Reading is not limited; every output here is larger.
        expect(host, folder, given(target), 1, "File too large", limit_file_size(100))
    if name != "run_history":
        yield "a write cut short", size_limit


def history_cut_short(host, folder):
    """A block that does not fit is cut off again: the history holds whole blocks only."""
    block = 11  # SaveDeviceHistory's block of the plug-in
    args = ["run", "--settings", "run.json", "--simulate", "--rounds", "6", "--interval", "0",
            "--history", "h.bin"]
    code, _, err = run(host, folder, args, limit_file_size(block * 3 // 2))
    size = os.path.getsize(os.path.join(folder, "h.bin"))
    if code != 1 or "cannot write history file h.bin: File too large" not in err:
        raise Failure("exit %d: %s" % (code, err))
    if size != block:
        raise Failure("the history holds %d bytes, not one block of %d" % (size, block))


def record_cases(host, folder):
    args = ["run", "--settings", "run.json"] + SIMULATED + ["--record"]
    yield "empty path", lambda: expect(host, folder, args + [""], 2,
                                       '--record takes a path, not ""')

    def a_file():
        with open(os.path.join(folder, "rec"), "w") as f:
            f.write("x\n")
        expect(host, folder, args + ["rec"], 1, "--record: cannot write rec: not a folder")
    yield "a file", a_file

    def links(to_existing):
        def case():
            os.mkdir(os.path.join(folder, "rec"))
            os.symlink("../outside.csv", os.path.join(folder, "rec", "run.csv"))
            if to_existing:
                with open(os.path.join(folder, "outside.csv"), "w") as f:
                    f.write("kept\n")
            expect(host, folder, args + ["rec"], 1,
                   "recording rec/run.csv is a symbolic link")
            if not to_existing and os.path.lexists(os.path.join(folder, "outside.csv")):
                raise Failure("written outside the folder")
        return case
    yield "a dangling link under it", links(False)
    yield "a link under it to a file", links(True)

    def failed_start():
        # Device a's recording is begun, then device b's cannot be: an earlier run's is there.
        with open(os.path.join(folder, "site.yaml"), "w") as f:
            f.write("lines:\n  - serial: /nonexistent/tty0\n    devices:\n"
                    "      - {name: a, settings: run.json, dataId: 1}\n"
                    "  - serial: /nonexistent/tty1\n    devices:\n"
                    "      - {name: b, settings: run.json, dataId: 2}\n")
        os.mkdir(os.path.join(folder, "rec"))
        with open(os.path.join(folder, "rec", "b.csv"), "w") as f:
            f.write("time,temp1\n")
        failing = ["run", "--site", "site.yaml", "--rounds", "1", "--record", "rec"]
        for attempt in (1, 2):
            code, _, err = run(host, folder, failing)
            if code != 1 or "rec/b.csv" not in err or "rec/a.csv" in err:
                raise Failure("attempt %d: exit %d: %s" % (attempt, code, err))
            if os.listdir(os.path.join(folder, "rec")) != ["b.csv"]:
                raise Failure("a failed start left %s" % os.listdir(os.path.join(folder, "rec")))
    yield "a start that fails leaves nothing", failed_start

    def cut_short():
        # The header and the first row fit (some 80 bytes), the second row does not.
        code, _, err = run(host, folder, args + ["rec"], limit_file_size(100))
        path = os.path.join(folder, "rec", "run.csv")
        if code != 1 or "cannot write recording rec/run.csv: File too large" not in err:
            raise Failure("exit %d: %s" % (code, err))
        with open(path) as f:
            text = f.read()
        rows = text.split("\n")
        if rows[-1] != "" or len(rows) < 3:
            raise Failure("the recording does not end with a whole row: %r" % text)
        if len({row.count(",") for row in rows[:-1]}) != 1:
            raise Failure("a cut row is left: %r" % text)
    yield "a write cut short", cut_short

    def line_health_cut_short():
        # The recording of one round fits (some 80 bytes), what the line saw of it does not.
        code, _, err = run(host, folder, args + ["rec", "--rounds", "1"], limit_file_size(200))
        if code != 1 or "--record: cannot write rec/run.line.json: File too large" not in err:
            raise Failure("exit %d: %s" % (code, err))
        if sorted(os.listdir(os.path.join(folder, "rec"))) != ["run.csv"]:
            raise Failure("rec holds %s" % os.listdir(os.path.join(folder, "rec")))
    yield "a line health file cut short", line_health_cut_short

    def header_cut_short():
        os.mkdir(os.path.join(folder, "rec"))
        expect(host, folder, args + ["rec"], 1,
               "cannot write recording rec/run.csv: File too large", limit_file_size(0))
    yield "a header cut short leaves nothing", header_cut_short


def main():
    source, *host = sys.argv[1:]
    failed = 0
    total = 0

    def attempt(label, body):
        nonlocal failed, total
        total += 1
        folder = tempfile.mkdtemp(prefix="korva_outputs_")
        try:
            for name, path in FIXTURES.items():
                shutil.copy(os.path.join(source, path), os.path.join(folder, name))
            body(folder)
            print("ok   " + label)
        except Failure as e:
            failed += 1
            print("FAIL %s: %s" % (label, e))
        finally:
            shutil.rmtree(folder)

    for name in OUTPUTS:
        for index, (what, _) in enumerate(file_cases(host, ".", name)):
            attempt("%s: %s" % (name, what),
                    lambda folder, n=name, i=index: list(file_cases(host, folder, n))[i][1]())
    attempt("run_history: a block cut short", lambda folder: history_cut_short(host, folder))
    for index, (what, _) in enumerate(record_cases(host, ".")):
        attempt("run_record: " + what,
                lambda folder, i=index: list(record_cases(host, folder))[i][1]())
    print("%d passed, %d failed" % (total - failed, failed))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
