#!/usr/bin/env python3
"""korva-host on hostile and malformed inputs: devices, FIFOs, endless lines, files past their
bound, NUL bytes, YAML alias bombs and second documents, signal-map files nested without end, a
flood of blank command lines. Each case must end within 5 seconds (TIMING_FACTOR times that in
the build trees that run slower than the native one) and under 100 MB of peak memory, with its
exit status and a message that names the file and the place. Run natively, each case has the
address space of a 32-bit unit (3 GiB), so an unbounded reader fails there too.

Usage: hostile_inputs.py EXAMPLES_DIR MEMORY_BOUND_MB TIMING_FACTOR [EMULATOR...] HOST
MEMORY_BOUND_MB 0 measures nothing (a sanitizer's shadow memory makes the figure meaningless,
and its reserved address space rules out the cap).
"""
import os
import resource
import subprocess
import sys
import tempfile
import time

# Natively; main() widens it by the tree's timing factor.
SECONDS = 5
# A 32-bit unit's user address space; under qemu-arm the guest has no more than that anyway.
ADDRESS_SPACE = 3 << 30


def cap_address_space():
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))


def run(command, stdin_path, cwd, capped, bound):
    """Runs command with stdin from stdin_path, killed past 3 * bound seconds; gives (exit,
    stdout, stderr, seconds, peak MB)."""
    with open(stdin_path, "rb") as stdin, tempfile.TemporaryFile() as out, \
            tempfile.TemporaryFile() as err:
        start = time.monotonic()
        process = subprocess.Popen(command, stdin=stdin, stdout=out, stderr=err, cwd=cwd,
                                   env=dict(os.environ, TZ="UTC"),
                                   preexec_fn=cap_address_space if capped else None)
        deadline = start + 3 * bound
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
    examples, bound_mb, factor, *host = sys.argv[1:]
    bound_mb = int(bound_mb)
    seconds_bound = SECONDS * float(factor)
    examples = os.path.abspath(examples)
    settings = os.path.join(examples, "mode5", "settings.json")
    mode1 = os.path.join(examples, "mode1", "settings.json")
    # The cap only where the memory is measured and the program runs natively.
    capped = bound_mb > 0 and len(host) == 1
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
        # Test files and site files: sparse huge ones, aliases that would expand to 9^8 nodes
        # from some 550 bytes, a second document, a NUL byte, a recording that is a FIFO.
        with open(path("huge.test.yaml"), "wb") as f:
            f.truncate(1 << 30)
        with open(path("huge.site.yaml"), "wb") as f:
            f.truncate(1 << 30)
        aliases = b"".join(b"    a%d: &a%d [%s]\n" % (i, i, b", ".join([b"*a%d" % (i - 1)] * 9))
                           for i in range(1, 9))
        test_head = b"settings: " + settings.encode() + b"\n"
        write("bomb.test.yaml", test_head + b"host:\n  aoSettings:\n    a0: &a0 {absEnabled: true}\n"
              + aliases + b"tests: []\n")
        write("two.test.yaml", test_head + b"tests: []\n---\ntests: []\n")
        write("nul.test.yaml", test_head + b"tests: []\n\0tests: [garbage]\n")
        write("fifo.test.yaml", test_head +
              b"tests: [{name: t, csv: fifo, expect: [{none: 1}]}]\n")
        write("bomb.site.yaml", b"x:\n    a0: &a0 {name: n}\n" + aliases + b"lines: *a8\n")
        write("two.site.yaml", b"lines: []\n---\nlines: []\n")
        write("nul.site.yaml", b"lines: []\n\0lines: [garbage]\n")
        # Signal-map files, as the plug-in finds them in a working folder's ini/: just under
        # 4 MiB of unclosed brackets and of balanced ones, and unclosed ones within the size.
        for folder, text in (("unclosed", b"[" * ((4 << 20) - 16)),
                             ("deep", b"AI:\n" + b"[" * (256 << 10)),
                             ("balanced", b"AI: " + b"[]," * (((4 << 20) - 16) // 3) + b"\n")):
            os.makedirs(path(os.path.join(folder, "ini")))
            write(os.path.join(folder, "ini", "korva_f.yaml"), text)

        simulate = ["run", "--settings", settings, "--simulate", "--interval", "10"]
        cases = [
            # (name, arguments, stdin, exit status, text the output must hold)
            ("settings /dev/zero", ["check", "--settings", "/dev/zero"], empty, 2,
             "cannot read settings /dev/zero: a character device, not a regular file"),
            ("settings FIFO", ["check", "--settings", "fifo"], empty, 2,
             "cannot read settings fifo: a FIFO, not a regular file"),
            ("settings of 1 GiB", ["check", "--settings", "huge.json"], empty, 2,
             "cannot read settings huge.json: larger than 524288 bytes, the most a settings "
             "file may hold"),
            ("settings past the bound", ["check", "--settings", "large.json"], empty, 2,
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
            ("test file /dev/zero", ["test", "/dev/zero"], empty, 1,
             "/dev/zero: a device, not a regular file: a test file is read from a file"),
            ("test file /dev/urandom", ["test", "/dev/urandom"], empty, 1,
             "/dev/urandom: a device, not a regular file"),
            ("test file FIFO", ["test", "fifo"], empty, 1, "fifo: a FIFO, not a regular file"),
            ("test file of 1 GiB", ["test", "huge.test.yaml"], empty, 1,
             "huge.test.yaml:1:1048577: the file is larger than 1024 KiB"),
            ("test file alias bomb in host.aoSettings", ["test", "bomb.test.yaml"], empty, 1,
             "bomb.test.yaml:9:9: the file grows past 200000 nodes with its aliases expanded"),
            ("test file of two documents", ["test", "two.test.yaml"], empty, 1,
             "two.test.yaml:3:1: a second YAML document: a test file is one document"),
            ("test file with a NUL byte", ["test", "nul.test.yaml"], empty, 1,
             "nul.test.yaml:3:1: a NUL byte"),
            ("test file's recording a FIFO", ["test", "fifo.test.yaml"], empty, 1,
             "fifo.test.yaml:2:24: readings fifo is not a regular file"),
            ("site file /dev/zero", ["check", "--site", "/dev/zero"], empty, 2,
             "cannot read site /dev/zero: a character device, not a regular file"),
            ("site file FIFO", ["check", "--site", "fifo"], empty, 2,
             "cannot read site fifo: a FIFO, not a regular file"),
            ("site file of 1 GiB", ["check", "--site", "huge.site.yaml"], empty, 2,
             "cannot read site huge.site.yaml: larger than 262144 bytes"),
            ("site file alias bomb", ["check", "--site", "bomb.site.yaml"], empty, 2,
             "bomb.site.yaml:7:34: the file grows past 100000 nodes with its aliases expanded"),
            ("site file of two documents", ["check", "--site", "two.site.yaml"], empty, 2,
             "two.site.yaml:2:1: a second YAML document: a site file is one document"),
            ("site file with a NUL byte", ["check", "--site", "nul.site.yaml"], empty, 2,
             "nul.site.yaml:2:1: a NUL byte"),
            ("signal map of 4 MiB of unclosed brackets, InitSetting in korva-host",
             ["run", "--settings", mode1, "--workdir", "unclosed", "--simulate", "--rounds", "1"],
             empty, 1, "unclosed/ini/korva_f.yaml: larger than 524288 bytes, the most a "
             "signal-map file may hold"),
            ("signal map of 256 KiB of unclosed brackets, InitSetting in korva-host",
             ["run", "--settings", mode1, "--workdir", "deep", "--simulate", "--rounds", "1"],
             empty, 1, "deep/ini/korva_f.yaml: nested deeper than 32 levels, the most a "
             "signal-map file may nest"),
            ("signal map of 256 KiB of unclosed brackets, check",
             ["check", "--settings", mode1, "--workdir", "deep"], empty, 2,
             "deep/ini/korva_f.yaml: nested deeper than 32 levels"),
            ("signal map of 4 MiB of balanced brackets",
             ["check", "--settings", mode1, "--workdir", "balanced"], empty, 2,
             "larger than 524288 bytes"),
            ("run's standard input from /dev/zero", simulate + ["--rounds", "100"], "/dev/zero",
             2, "standard input:1: longer than 4096 bytes, the most a command line may hold"),
            ("20 MB of blank command lines", simulate + ["--rounds", "3"], path("blank.txt"), 0,
             "summary: 3 rounds (3 completed"),
        ]
        for name, arguments, stdin, status, text in cases:
            stdin = stdin if os.path.isabs(stdin) else path(stdin)
            code, out, err, seconds, peak = run(host + arguments, stdin, work, capped,
                                                seconds_bound)
            slowest = max(slowest, seconds)
            largest_peak = max(largest_peak, peak)
            problems = []
            if code != status:
                problems.append("exit %d, not %d" % (code, status))
            if text not in out + err:
                problems.append("no %r" % text)
            if "bad_alloc" in err:
                problems.append("std::bad_alloc")
            if seconds > seconds_bound:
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
