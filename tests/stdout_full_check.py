"""Runs korva-host with its standard output on /dev/full and fails unless it exits non-zero
saying why on standard error: a full disk is an error, not a run that printed nothing.

Usage: stdout_full_check.py WORKDIR [EMULATOR] PROGRAM ARG...
"""

import subprocess
import sys


def main():
    workdir, command = sys.argv[1], sys.argv[2:]
    with open("/dev/full", "w") as full:
        done = subprocess.run(command, cwd=workdir, stdin=subprocess.DEVNULL, stdout=full,
                              stderr=subprocess.PIPE, timeout=120, check=False)
    said = done.stderr.decode(errors="replace")
    if done.returncode == 0:
        sys.exit(f"exit 0 with standard output on /dev/full; standard error: {said!r}")
    if "cannot write standard output: No space left on device" not in said:
        sys.exit(f"exit {done.returncode} without naming standard output: {said!r}")
    print(f"exit {done.returncode}: {said.strip()}")


if __name__ == "__main__":
    main()
