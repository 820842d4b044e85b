"""Runs korva-host with a --trace command line and fails unless every line it prints is one
JSON object and the plug-in's own lines are among them as {"plugin_log": ...} records.

Usage: json_lines_check.py WORKDIR [EMULATOR] PROGRAM ARG...
"""

import json
import subprocess
import sys


def main():
    workdir, command = sys.argv[1], sys.argv[2:]
    done = subprocess.run(command, cwd=workdir, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=120, check=False)
    if done.returncode != 0:
        sys.exit(f"korva-host exited {done.returncode}: {done.stderr.decode(errors='replace')}")
    lines = done.stdout.decode("utf-8").splitlines()
    plugin_lines = 0
    for number, line in enumerate(lines, 1):
        try:
            record = json.loads(line)
        except json.JSONDecodeError as e:
            sys.exit(f"line {number} is not JSON ({e}): {line!r}")
        if not isinstance(record, dict):
            sys.exit(f"line {number} is not a JSON object: {line!r}")
        if "plugin_log" in record:
            if set(record) != {"plugin_log"} or not isinstance(record["plugin_log"], str):
                sys.exit(f"line {number} is no plug-in record: {line!r}")
            plugin_lines += 1
    if plugin_lines == 0:
        sys.exit(f"none of the {len(lines)} lines is a plug-in line")
    print(f"{len(lines)} lines, all JSON; {plugin_lines} of the plug-in")


if __name__ == "__main__":
    main()
