#!/usr/bin/env python3
"""korva-host test --junit: the report of a run with passing, failing and refused tests and a
test file that cannot be read, read back by Python's XML parser as a CI system would read it.

Usage: junit_report_check.py TESTS_DIR OUTPUT [EMULATOR...] HOST
Runs HOST (under EMULATOR, if given) in TESTS_DIR/test and writes the report to OUTPUT.
"""
import os
import subprocess
import sys
import xml.etree.ElementTree as ET


def fail(message):
    sys.exit("junit report: " + message)


def main():
    tests_dir, output, *command = sys.argv[1:]
    os.makedirs(os.path.dirname(output), exist_ok=True)
    if os.path.exists(output):
        os.remove(output)
    files = ["bad_series.test.yaml", "../../examples/mode5/alarms.test.yaml", "failing.test.yaml",
             "refused.test.yaml"]
    run = subprocess.run(command + ["test", "--junit", output] + files,
                         cwd=os.path.join(tests_dir, "test"), env=dict(os.environ, TZ="UTC"),
                         capture_output=True, text=True, timeout=60)
    if run.returncode != 1 or run.stderr:
        fail("exit %d, not 1\n%s%s" % (run.returncode, run.stdout, run.stderr))

    root = ET.parse(output).getroot()
    if root.tag != "testsuites":
        fail("the root is <%s>, not <testsuites>" % root.tag)
    counts = {key: root.get(key) for key in ("tests", "failures", "errors")}
    if counts != {"tests": "8", "failures": "1", "errors": "3"}:
        fail("testsuites counts %s" % counts)
    suites = root.findall("testsuite")
    if [suite.get("name") for suite in suites] != files:
        fail("suites %s" % [suite.get("name") for suite in suites])

    by_name = {}
    for suite in suites:
        cases = suite.findall("testcase")
        if suite.get("tests") != str(len(cases)):
            fail("suite %s says %s tests and holds %d" % (suite.get("name"), suite.get("tests"),
                                                          len(cases)))
        for case in cases:
            if case.get("classname") != suite.get("name"):
                fail("testcase %s has classname %s" % (case.get("name"), case.get("classname")))
            float(case.get("time"))
            by_name[case.get("name")] = case

    failed = by_name["the upper alarm is raised at 30 and cleared at 28"].find("failure")
    if failed is None or failed.get("message") != "2 of 8 checked rounds differ":
        fail("the failing test has no failure with its message")
    # The differing rounds in the readable log's words, UTF-8 intact.
    if "actual:   alarm raised: temp1 ALMTEMP001 (level 2): 当前值32高于阈值:32" not in failed.text:
        fail("the failure does not show the actual event:\n%s" % failed.text)
    refused = by_name["the humidity is reported"].find("error")
    if refused is None or "none of the eight candidates exists" not in refused.text:
        fail("the refused test has no error saying why")
    # The file that cannot be read is one error saying where, and the files after it still ran.
    unreadable = suites[0].findall("testcase")
    if len(unreadable) != 1 or unreadable[0].find("error") is None:
        fail("the unreadable file is not one testcase with an error")
    where = unreadable[0].find("error").get("message")
    if not where.startswith("bad_series.test.yaml:5:14: the series of temp1"):
        fail("the unreadable file's error says %r" % where)
    if suites[1].get("tests") != "3" or suites[1].get("failures") != "0":
        fail("the good file after the broken one did not run its 3 tests")
    passed = by_name["the second upper alarm is raised at 35"]
    if list(passed):
        fail("a passing test holds %s" % [child.tag for child in passed])


main()
