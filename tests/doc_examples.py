#!/usr/bin/env python3
"""The commands the documentation shows, run: every fenced block whose info string is `sh run`
in README.md and docs/*.md is run by sh in a scratch folder of its own, and what it prints must
be the `output` block that follows it (docs/development.md, "Examples in the docs are tests").

The scratch folder holds a copy of the repository's examples/ as examples/ and a folder bin/,
first on PATH, whose korva-host runs HOST. TZ is UTC. Standard output and standard error are
read as one stream, as a terminal shows them. The expected block may hold a line `...`, which
stands for any number of lines, and ends with `[exit N]` when the block's last command exits N
other than 0.

Usage: doc_examples.py [--failing PLACE,...] SOURCE_DIR SCRATCH [EMULATOR...] HOST
With --failing it passes only when exactly the blocks at those places (FILE:LINE) fail: the
check of the check itself, on the documents of tests/doc_examples/.
"""
import glob
import os
import re
import shlex
import shutil
import subprocess
import sys

FENCE = re.compile(r"^(`{3,})(.*)$")


def fenced_blocks(path):
    """Each fenced block of a Markdown file: (line of its opening fence, info string, text,
    line of the next block's opening fence if only blank lines come between)."""
    with open(path, encoding="utf-8") as file:
        lines = file.read().split("\n")
    blocks = []
    number = 0
    while number < len(lines):
        opening = FENCE.match(lines[number])
        if not opening:
            number += 1
            continue
        fence, info = opening.group(1), opening.group(2).strip()
        body = []
        end = number + 1
        while end < len(lines) and lines[end].rstrip() != fence:
            body.append(lines[end])
            end += 1
        if end == len(lines):
            sys.exit("%s:%d: a fenced block that is never closed" % (path, number + 1))
        blocks.append({"line": number + 1, "info": info, "text": "\n".join(body) + "\n",
                       "after": end + 1})
        number = end + 1
    for block, following in zip(blocks, blocks[1:] + [None]):
        between = lines[block["after"]:following["line"] - 1] if following else ["x"]
        block["next"] = following if all(not line.strip() for line in between) else None
    return blocks


def matches(expected, actual):
    """Whether the actual lines are the expected ones, a line `...` standing for any number."""
    if not expected:
        return not actual
    if expected[0] == "...":
        return any(matches(expected[1:], actual[skip:]) for skip in range(len(actual) + 1))
    return bool(actual) and expected[0] == actual[0] and matches(expected[1:], actual[1:])


def main():
    arguments = sys.argv[1:]
    failing = None
    if arguments[:1] == ["--failing"]:
        failing = set(arguments[1].split(","))
        arguments = arguments[2:]
    if len(arguments) < 3:
        sys.exit(__doc__)
    source, scratch, *command = arguments
    shutil.rmtree(scratch, ignore_errors=True)
    bin_dir = os.path.join(scratch, "bin")
    os.makedirs(bin_dir)
    wrapper = os.path.join(bin_dir, "korva-host")
    with open(wrapper, "w", encoding="utf-8") as file:
        file.write("#!/bin/sh\nexec %s \"$@\"\n" % " ".join(shlex.quote(word) for word in command))
    os.chmod(wrapper, 0o755)
    env = {"PATH": bin_dir + ":/usr/bin:/bin", "TZ": "UTC", "LANG": "C.UTF-8",
           "HOME": scratch}

    documents = [os.path.join(source, "README.md")] + sorted(
        glob.glob(os.path.join(source, "docs", "*.md")))
    failures = {}
    ran = 0
    for document in documents:
        name = os.path.relpath(document, source)
        for index, block in enumerate(fenced_blocks(document)):
            if block["info"].split() != ["sh", "run"]:
                continue
            place = "%s:%d" % (name, block["line"])
            if block["next"] is None or block["next"]["info"] != "output":
                failures[place] = "a `sh run` block without an `output` block right after it"
                continue
            folder = os.path.join(scratch, "%s-%d" % (name.replace("/", "-"), index))
            shutil.copytree(os.path.join(source, "examples"), os.path.join(folder, "examples"),
                            symlinks=True)
            run = subprocess.run(["sh", "-c", block["text"]], cwd=folder, env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
            actual = run.stdout.decode("utf-8", "replace").split("\n")
            if actual[-1] == "":
                actual.pop()
            if run.returncode != 0:
                actual.append("[exit %d]" % run.returncode)
            expected = block["next"]["text"].split("\n")[:-1]
            ran += 1
            if not matches(expected, actual):
                failures[place] = "the block prints\n%s\nwhere the document shows\n%s" % (
                    "\n".join(actual), "\n".join(expected))
    if failing is not None:
        if set(failures) != failing:
            sys.exit("doc examples: the blocks at %s fail, not those at %s\n%s" % (
                ",".join(sorted(failures)), ",".join(sorted(failing)),
                "\n".join(p + ": " + t for p, t in sorted(failures.items()))))
        print("doc examples: the blocks at %s fail, as they should" % ",".join(sorted(failing)))
        return
    for place, failure in sorted(failures.items()):
        print("%s: %s" % (place, failure), end="\n\n")
    if failures:
        sys.exit("doc examples: %d of the blocks differ from their documents" % len(failures))
    if ran == 0:
        sys.exit("doc examples: no `sh run` block in README.md or docs/*.md")
    print("doc examples: every `sh run` block prints what its document shows")


if __name__ == "__main__":
    main()
