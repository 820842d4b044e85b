#!/usr/bin/env python3
"""korva-host test --junit: the report of a run with passing, failing and refused tests and a
test file that cannot be read, read back by Python's XML parser as a CI system would read it;
and a report whose test names, test file name and failure hold bytes that are not UTF-8,
characters XML cannot hold, tabs and line ends, which a strict parser (expat, as CI systems
use) must read as well-formed, each name back as the text it is given.

Usage: junit_report_check.py TESTS_DIR OUTPUT [EMULATOR...] HOST
Runs HOST (under EMULATOR, if given) in TESTS_DIR/test and writes the report to OUTPUT.
"""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def fail(message):
    sys.exit("junit report: " + message)


# Test names as written in the test file (bytes) and as the report must give them back.
HOSTILE_NAMES = [
    ("not UTF-8", b"bytes \xff\xfe here", "bytes \ufffd\ufffd here"),
    ("a noncharacter", b'"U+FFFE \\uFFFE, U+FFFF \\uFFFF"', "U+FFFE \\uFFFE, U+FFFF \\uFFFF"),
    ("blanks kept", b'"tab\\there\\r\\nCR LF\\nLF"', "tab\there\r\nCR LF\nLF"),
    ("C0 controls", b'"bell \\a, escape \\e[2J, \\x01"', "bell \\x07, escape \\x1b[2J, \\x01"),
    ("markup", b"'<a href=\"x\">&amp; ]]> </testcase>'", '<a href="x">&amp; ]]> </testcase>'),
]


def hostile_report(tests_dir, command):
    """The report of a test file named with a byte that is not UTF-8 whose tests are named with
    HOSTILE_NAMES and fail, read by expat."""
    with tempfile.TemporaryDirectory() as folder:
        settings = os.path.join(tests_dir, "test", "moved_threshold.json")
        test_file = os.path.join(folder.encode(), b"site\xff.test.yaml")
        body = b"settings: " + settings.encode() + b"\ntests:\n"
        for _, written, _ in HOSTILE_NAMES:
            body += (b"  - name: " + written + b"\n    readings: {temp1: 31 26}\n"
                     b"    expect: [{round: 1, raised: temp1, alarmId: ALMTEMP001, level: 2}]\n")
        with open(test_file, "wb") as out:
            out.write(body)
        output = os.path.join(folder, "report.xml")
        run = subprocess.run(command + ["test", "--junit", output, test_file], cwd=folder,
                             env=dict(os.environ, TZ="UTC"), capture_output=True, timeout=60)
        if run.returncode != 1:
            fail("hostile names: exit %d, not 1\n%r" % (run.returncode, run.stdout + run.stderr))
        try:
            root = ET.parse(output).getroot()
        except ET.ParseError as e:
            fail("hostile names: the report is not well-formed XML: %s" % e)
    suite = root.find("testsuite")
    if suite.get("name") != os.path.join(folder, "site\ufffd.test.yaml"):
        fail("hostile names: the suite is named %r" % suite.get("name"))
    names = [case.get("name") for case in suite.findall("testcase")]
    expected = [name for _, _, name in HOSTILE_NAMES]
    for (what, _, want), got in zip(HOSTILE_NAMES, names):
        if got != want:
            fail("hostile names, %s: %r reads back as %r" % (what, want, got))
    if len(names) != len(expected):
        fail("hostile names: %d test cases, not %d" % (len(names), len(expected)))
    for case in suite.findall("testcase"):
        failure = case.find("failure")
        if failure is None or failure.get("message") != "1 of 1 checked round differs":
            fail("hostile names: %r has no failure with its message" % case.get("name"))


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
    hostile_report(tests_dir, command)


main()
