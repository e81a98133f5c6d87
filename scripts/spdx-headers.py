#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Puts the licence line at the top of every source file of the repository, or checks it is there.

    spdx-headers.py [--root DIR]            adds the line where it is missing (run it again
                                            after adding files: files that have it stay as they are)
    spdx-headers.py --check [--root DIR]    lists the files without it and exits 1 if there are any
    spdx-headers.py --self-test             checks both on a small repository made for the purpose

The files are those git knows in DIR (tracked, or new and not ignored). The line comes first,
in the file's own comment syntax, or second after a line that must stay first: a "#!" line or
an XML declaration.
"""

import argparse
import os
import subprocess
import sys
import tempfile

IDENTIFIER = "SPDX-License-Identifier: GPL-3.0-or-later"

# File name endings and exact names, with the comment that carries the line.
BY_SUFFIX = {
    ".cpp": "// {}",
    ".h": "// {}",
    ".c": "// {}",
    ".py": "# {}",
    ".sh": "# {}",
    ".cmake": "# {}",
    ".ui": "<!-- {} -->",
    ".qrc": "<!-- {} -->",
    ".1": '.\\" {}',
}
BY_NAME = {
    "CMakeLists.txt": "# {}",
    "Makefile": "# {}",
}
# Files whose contents are data whatever their name: inputs of the fuzzers.
DATA_FOLDERS = ("fuzz/corpus/",)


def comment_for(path, first_line):
    """The licence line for this file, or None when the file is not a source file."""
    if path.startswith(DATA_FOLDERS):
        return None
    name = os.path.basename(path)
    if name in BY_NAME:
        return BY_NAME[name].format(IDENTIFIER)
    for suffix, form in BY_SUFFIX.items():
        if name.endswith(suffix):
            return form.format(IDENTIFIER)
    # Scripts without an ending (debian/rules, maintainer scripts, .ci/run).
    if first_line.startswith(b"#!"):
        return "# " + IDENTIFIER
    return None


def must_stay_first(line):
    return line.startswith(b"#!") or line.startswith(b"<?xml")


def source_files(root):
    result = subprocess.run(
        ["git", "-C", root, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        check=True, capture_output=True)
    names = sorted({n for n in result.stdout.decode().split("\0") if n})
    for name in names:
        path = os.path.join(root, name)
        if os.path.islink(path) or not os.path.isfile(path):
            continue  # deleted from the working tree but still in the index, or a link
        with open(path, "rb") as f:
            data = f.read()
        line = comment_for(name, data.split(b"\n", 1)[0])
        if line is not None:
            yield name, path, data, line.encode()


def place(data):
    """Where the licence line is (0 or 1) or must go."""
    return 1 if must_stay_first(data.split(b"\n", 1)[0]) else 0


def has_line(data, line):
    lines = data.split(b"\n")
    at = place(data)
    return len(lines) > at and lines[at].rstrip(b"\r") == line


def with_line(data, line):
    lines = data.split(b"\n")
    lines.insert(place(data), line)
    return b"\n".join(lines)


def missing(root):
    return [name for name, _, data, line in source_files(root) if not has_line(data, line)]


def add(root):
    added = []
    for name, path, data, line in source_files(root):
        if has_line(data, line):
            continue
        mode = os.stat(path).st_mode
        with open(path, "wb") as f:
            f.write(with_line(data, line))
        os.chmod(path, mode)
        added.append(name)
    return added


def self_test():
    """The cases the check and the fix must get right, on a repository of their own."""
    cases = [
        # (file, contents before, contents the fix gives; None: not a source file)
        ("a.cpp", "int a;\n", "// {}\nint a;\n"),
        ("sub/b.h", "#pragma once\n", "// {}\n#pragma once\n"),
        ("CMakeLists.txt", "project(x)\n", "# {}\nproject(x)\n"),
        ("run.sh", "#!/bin/sh\necho\n", "#!/bin/sh\n# {}\necho\n"),
        ("debian/rules", "#!/usr/bin/make -f\n%:\n", "#!/usr/bin/make -f\n# {}\n%:\n"),
        ("f.ui", '<?xml version="1.0"?>\n<ui/>\n', '<?xml version="1.0"?>\n<!-- {} -->\n<ui/>\n'),
        ("doc/x.1", ".TH X 1\n", '.\\" {}\n.TH X 1\n'),
        ("empty.h", "", "// {}\n"),
        # Written, but not where a reader of the first lines looks: fixed, not counted.
        ("late.cpp", "int a;\n// {}\n", "// {}\nint a;\n// {}\n"),
        ("README.md", "text\n", None),
        ("fuzz/corpus/reader/junk.cpp", "1 2 3\n", None),
        ("picture.png", "\x89PNG\n", None),
    ]
    good = ("ok.cpp", "// {}\nint a;\n")
    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["git", "init", "-q", root], check=True)
        for name, before, _ in cases + [good + (None,)]:
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w") as f:
                f.write(before.replace("{}", IDENTIFIER))
        # Ignored files are not the project's.
        with open(os.path.join(root, ".gitignore"), "w") as f:
            f.write("/build/\n")
        os.makedirs(os.path.join(root, "build"))
        with open(os.path.join(root, "build", "gen.cpp"), "w") as f:
            f.write("int g;\n")
        subprocess.run(["git", "-C", root, "add", "a.cpp", "CMakeLists.txt"], check=True)

        failures = []
        expected_missing = sorted(n for n, _, after in cases if after is not None)
        if missing(root) != expected_missing:
            failures.append(f"check found {missing(root)}, not {expected_missing}")
        if sorted(add(root)) != expected_missing:
            failures.append("the fix did not change exactly the files without the line")
        for name, _, after in cases:
            with open(os.path.join(root, name)) as f:
                text = f.read()
            if after is not None and text != after.replace("{}", IDENTIFIER):
                failures.append(f"{name} became {text!r}")
        if missing(root):
            failures.append(f"still missing after the fix: {missing(root)}")
        if add(root):
            failures.append("a second run changed files again")
        for failure in failures:
            print("FAIL:", failure)
        print(f"{len(cases) + 1} files, {len(failures)} failures")
        return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    if not os.path.isdir(os.path.join(args.root, ".git")) and not os.path.isfile(
            os.path.join(args.root, ".git")):
        print(f"{args.root} is not a git working tree: its source files are not known", file=sys.stderr)
        return 2
    if args.check:
        names = missing(args.root)
        for name in names:
            print(f"{name}: no line \"{IDENTIFIER}\" at its top")
        print(f"{len(names)} source files without the licence line")
        return 1 if names else 0
    for name in add(args.root):
        print("added to", name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
