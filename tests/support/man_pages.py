#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks manual pages the way man-db and lintian read them, and that translations say the same.

    man_pages.py PAGE [TRANSLATED_PAGE...]

Each page must format with no warning from groff (`man --warnings -l`, as lintian runs it) and
must be indexed by lexgrog (its NAME section parses). The translated pages must name the same
options, the same files and commands, in as many sections, paragraphs and list items as the
first page.
"""

import os
import re
import subprocess
import sys


def formatting_warnings(page):
    env = dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80")
    run = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page],
                         env=env, capture_output=True, text=True)
    problems = [line for line in run.stderr.splitlines() if line.strip()]
    if run.returncode != 0:
        problems.append(f"man exited with {run.returncode}")
    return problems


def index_problems(page):
    run = subprocess.run(["lexgrog", page], capture_output=True, text=True)
    if run.returncode != 0 or "parse failed" in run.stdout:
        return [f"lexgrog: {run.stdout.strip()} {run.stderr.strip()}"]
    return []


def facts(page):
    """What a translation must keep: the shape of the page and everything that is not prose."""
    with open(page, encoding="utf-8") as f:
        text = f.read()
    lines = text.splitlines()
    shape = {request: sum(1 for l in lines if l.split(" ")[0] == request)
             for request in (".SH", ".PP", ".TP", ".IP", ".nf", ".RS")}
    options = sorted(set(re.findall(r"\\-\\-[a-z\\-]+|(?<![\w\\])\\-[a-z]\b", text)))
    paths = sorted(set(re.findall(r"(?<!\\)(?:~/|/usr/|/dev/|/lib/)[\w./\\-]*", text)))
    # The lines shown as they are (rules, commands, file names): between .nf and .fi.
    literal, inside = [], False
    for line in lines:
        if line == ".nf":
            inside = True
        elif line == ".fi":
            inside = False
        elif inside:
            literal.append(line)
    return {"requests": shape, "options": options, "paths": paths, "literal lines": literal}


def main(pages):
    if not pages:
        print(__doc__)
        return 2
    failures = []
    for page in pages:
        failures += [f"{page}: {p}" for p in formatting_warnings(page) + index_problems(page)]
    reference = facts(pages[0])
    for page in pages[1:]:
        for what, value in facts(page).items():
            if value != reference[what]:
                failures.append(f"{page}: {what} {value}, but {pages[0]} has {reference[what]}")
    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(pages)} pages, {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
