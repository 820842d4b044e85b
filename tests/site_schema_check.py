#!/usr/bin/python3
"""The site file schema against the site files, with an independent validator (Debian's
python3-jsonschema and python3-yaml): the schema is a valid draft 2020-12 schema, every site file
under tests/ and examples/ validates, and the ones korva-host refuses for a key it does not know
are refused by the schema too; and that in a file of several problems the schema finds as many as
check --site lists (the errors of its exact-output test).

Usage: site_schema_check.py SOURCE_DIR
"""
import glob
import json
import os
import sys

import jsonschema
import yaml

# Site files korva-host refuses that the schema must refuse too: a key it does not know, no
# document, an empty line name, a NUL in a device name. (two_names.yaml is refused for two
# devices of one name, which a schema cannot see.)
REFUSED = {"tests/site/misspelt.yaml", "tests/site/empty.yaml", "tests/site/empty_line_name.yaml",
           "tests/site/nul_name.yaml", "tests/site/empty_settings.yaml",
           "tests/site/several_problems.yaml"}
# Site files of several problems, each a schema can see, and the output of check --site on it.
EVERY_PROBLEM = {"tests/site/several_problems.yaml": "tests/site/check_several_problems.expected"}


def listed_errors(source, expected):
    """The errors check --site printed, as its exact-output test holds them."""
    with open(os.path.join(source, expected), encoding="utf-8") as file:
        return [line for line in file if line.startswith("error: ")]


def main():
    source = sys.argv[1]
    with open(os.path.join(source, "docs/site.schema.json"), encoding="utf-8") as file:
        schema = json.load(file)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    files = sorted([name for name in glob.glob("tests/site/*.yaml", root_dir=source)
                    if not name.endswith(".test.yaml")] +
                   glob.glob("examples/**/*site*.yaml", root_dir=source, recursive=True))
    failures = []
    for relative in files:
        with open(os.path.join(source, relative), encoding="utf-8") as file:
            document = yaml.safe_load(file)
        errors = [error.message for error in validator.iter_errors(document)]
        if relative in REFUSED and not errors:
            failures.append(relative + ": the schema takes it, korva-host refuses it")
        elif relative not in REFUSED and errors:
            failures.append(relative + ": " + "; ".join(errors))
        if relative in EVERY_PROBLEM:
            listed = listed_errors(source, EVERY_PROBLEM[relative])
            if len(listed) != len(errors):
                failures.append("%s: the schema finds %d problems (%s), check --site lists %d"
                                % (relative, len(errors), "; ".join(errors), len(listed)))
    missing = REFUSED - set(files)
    failures += [name + ": no such site file" for name in sorted(missing)]
    for failure in failures:
        print(failure)
    print("%d site files, %d failures" % (len(files), len(failures)))
    return 1 if failures else 0


sys.exit(main())
