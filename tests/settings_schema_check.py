#!/usr/bin/python3
"""The settings schema against the settings files, with an independent validator (Debian's
python3-jsonschema) and korva-host check side by side:

- the schema is a valid draft 2020-12 schema;
- every example and every settings fixture under tests/ validates, check finds no key in it that
  it does not know, and korva-host's readers (run through check) refuse none of it; a fixture that is broken on purpose is a case of tests/settings/broken.json
  instead, so no settings file goes unjudged;
- every case of tests/settings/broken.json is refused by the schema, and check gives an error or a
  warning that contains the case's refusal text (the words that name the key).

Usage: settings_schema_check.py SOURCE_DIR SCRATCH_DIR [EMULATOR...] HOST
"""
import glob
import json
import os
import subprocess
import sys

import jsonschema

# Settings files that are not a device's settings file.
NOT_SETTINGS = {"docs/settings.schema.json", "tests/settings/broken.json"}


def load(path):
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def schema_errors(validator, settings):
    return [error.message for error in validator.iter_errors(settings)]


def run_check(host, settings_path, workdir):
    run = subprocess.run(host + ["check", "--settings", settings_path, "--workdir", workdir],
                         capture_output=True, text=True, timeout=60)
    if run.returncode not in (0, 1, 2):
        sys.exit("check of %s: exit %d\n%s%s" % (settings_path, run.returncode, run.stdout,
                                                 run.stderr))
    return [line for line in run.stdout.splitlines()
            if line.startswith("error: ") or line.startswith("warning: ")]


def main():
    source, scratch, *host = sys.argv[1:]
    os.makedirs(scratch, exist_ok=True)
    schema = load(os.path.join(source, "docs/settings.schema.json"))
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    failures = []

    cases = load(os.path.join(source, "tests/settings/broken.json"))
    broken_files = {os.path.normpath(os.path.join("tests/settings", case["file"]))
                    for case in cases if "file" in case}

    fixtures = sorted(glob.glob("examples/**/*.json", root_dir=source, recursive=True) +
                      glob.glob("tests/**/*.json", root_dir=source, recursive=True))
    valid = [path for path in fixtures if path not in NOT_SETTINGS | broken_files]
    for path in valid:
        try:
            errors = schema_errors(validator, load(os.path.join(source, path)))
        except ValueError as error:
            errors = ["not JSON: %s" % error]
        if errors:
            failures.append("%s does not validate (list it in tests/settings/broken.json if it "
                            "is broken on purpose): %s" % (path, "; ".join(errors)))
        full = os.path.join(source, path)
        findings = run_check(host, full, os.path.dirname(full))
        unknown = [line for line in findings if "not a key" in line]
        if unknown:
            failures.append("%s validates, but check does not know a key of it: %s"
                            % (path, "; ".join(unknown)))
        # check reads "modbusSetting" and "aoSettings" through the readers run and replay use.
        refused = [line for line in findings if "refuses" in line]
        if not errors and refused:
            failures.append("%s validates, but korva-host's readers refuse it: %s"
                            % (path, "; ".join(refused)))

    for number, case in enumerate(cases):
        if "file" in case:
            path = os.path.normpath(os.path.join(source, "tests/settings", case["file"]))
        else:
            path = os.path.join(scratch, "broken_%d.json" % number)
            with open(path, "w", encoding="utf-8") as file:
                json.dump(case["settings"], file)
        try:
            refused = bool(schema_errors(validator, load(path)))
        except (ValueError, RecursionError):
            refused = True  # not JSON to this reader either
        if not refused:
            failures.append("the schema accepts: %s" % case["case"])
        findings = run_check(host, path, scratch)
        if not any(case["refusal"] in line for line in findings):
            failures.append("check gives no error or warning with '%s' for: %s\n  %s"
                            % (case["refusal"], case["case"], "\n  ".join(findings)))

    if failures:
        sys.exit("settings schema:\n" + "\n".join(failures))
    print("settings schema: %d settings files validate, %d broken settings refused by the schema "
          "and by check" % (len(valid), len(cases)))


if __name__ == "__main__":
    main()
