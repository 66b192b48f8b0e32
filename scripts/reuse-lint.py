#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The KavexTuner authors
# SPDX-License-Identifier: GPL-3.0-or-later

"""Runs `reuse lint` on the sources only, with or without git.

Without version control reuse lints every file, build trees included. Here the files the
.gitignore files leave out, and every build tree (a folder holding CMakeCache.txt), are left
behind: the rest is copied to a scratch folder and linted there. A clone, a clone on a machine
without git and an unpacked tarball give the same answer.

Usage: scripts/reuse-lint.py [SOURCE_DIR]   (default: the tree this script is in)
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile


def pattern_regex(pattern):
    """The regular expression for one gitignore glob, matched against a relative path."""
    out = []
    i = 0
    while i < len(pattern):
        c = pattern[i]
        if pattern.startswith("**/", i):
            out.append("(?:.*/)?")
            i += 3
            continue
        if pattern.startswith("/**", i) and i + 3 == len(pattern):
            out.append("/.*")
            i += 3
            continue
        if pattern.startswith("**", i):
            out.append(".*")
            i += 2
            continue
        if c == "*":
            out.append("[^/]*")
        elif c == "?":
            out.append("[^/]")
        elif c == "[":
            end = pattern.find("]", i + 2)
            if end < 0:
                out.append(re.escape(c))
            else:
                body = pattern[i + 1:end]
                if body.startswith("!"):
                    body = "^" + body[1:]
                out.append("[" + body.replace("\\", "\\\\") + "]")
                i = end
        elif c == "\\" and i + 1 < len(pattern):
            i += 1
            out.append(re.escape(pattern[i]))
        else:
            out.append(re.escape(c))
        i += 1
    return re.compile("".join(out) + r"\Z")


class Rule:
    def __init__(self, base, line):
        self.negated = line.startswith("!")
        if self.negated:
            line = line[1:]
        self.directory_only = line.endswith("/")
        line = line.rstrip("/")
        # A slash anywhere but at the end ties the pattern to the .gitignore's folder.
        self.anchored = "/" in line
        self.base = base
        self.regex = pattern_regex(line.lstrip("/"))

    def matches(self, path, is_directory):
        if self.directory_only and not is_directory:
            return False
        if self.base:
            if not path.startswith(self.base + "/"):
                return False
            path = path[len(self.base) + 1:]
        if self.anchored:
            return bool(self.regex.match(path))
        return bool(self.regex.match(path.rsplit("/", 1)[-1]))


def read_rules(root, base):
    rules = []
    try:
        with open(os.path.join(root, base, ".gitignore"), encoding="utf-8") as f:
            for raw in f:
                line = raw.rstrip("\n")
                if not line.strip() or line.startswith("#"):
                    continue
                # Trailing blanks do not count unless escaped.
                line = re.sub(r"(?<!\\)\s+\Z", "", line)
                rules.append(Rule(base, line))
    except FileNotFoundError:
        pass
    return rules


def ignored(rules, path, is_directory):
    result = False
    for rule in rules:
        if rule.matches(path, is_directory):
            result = not rule.negated
    return result


def source_files(root):
    """Relative paths of the files reuse should see."""
    found = []

    def walk(relative, rules):
        rules = rules + read_rules(root, relative)
        folder = os.path.join(root, relative)
        for entry in sorted(os.scandir(folder), key=lambda e: e.name):
            path = entry.name if not relative else relative + "/" + entry.name
            is_directory = entry.is_dir(follow_symlinks=False)
            if is_directory and entry.name == ".git":
                continue
            if ignored(rules, path, is_directory):
                continue
            if is_directory:
                if os.path.exists(os.path.join(entry.path, "CMakeCache.txt")):
                    continue
                walk(path, rules)
            else:
                found.append(path)

    walk("", [])
    return found


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    with tempfile.TemporaryDirectory(prefix="reuse-lint-") as scratch:
        for path in source_files(root):
            target = os.path.join(scratch, path)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(os.path.join(root, path), target, follow_symlinks=False)
        # The scratch copy has no version control, which reuse warns about: that is the point.
        run = subprocess.run(["reuse", "lint"], cwd=scratch, capture_output=True, text=True)
        # Paths as in the source tree.
        sys.stdout.write(run.stdout.replace(scratch + "/", ""))
        for line in run.stderr.splitlines():
            if "could not find supported VCS" not in line:
                print(line.replace(scratch + "/", ""), file=sys.stderr)
        return run.returncode


if __name__ == "__main__":
    sys.exit(main())
