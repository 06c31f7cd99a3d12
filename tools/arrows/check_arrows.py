#!/usr/bin/env python3
"""Checks every quoted #include of the tree against the house plan.

Usage: tools/arrows/check_arrows.py [source-root]

Prints one line per include the plan does not allow ("file:line: includes X,
which FOLDER may not use") and exits 1 when there is any; a file of a folder
the plan does not name is an error too, so a new folder gets its line first.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp", ".inc")
SKIPPED_DIRS = {".git", "doc", "inf"}


def read_plan(path):
    plan = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            folder, sep, allowed = line.partition(":")
            if not sep:
                sys.exit(f"{path}:{number}: expected 'folder: allowed ...'")
            plan[folder.strip()] = allowed.split()
    return plan


def under(path, prefix):
    return path == prefix or path.startswith(prefix.rstrip("/") + "/")


def owner(path, plan):
    best = None
    for folder in plan:
        if under(path, folder) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def source_files(root):
    for directory, dirs, files in os.walk(root):
        rel_dir = os.path.relpath(directory, root)
        dirs[:] = sorted(
            d for d in dirs
            if d not in SKIPPED_DIRS and not d.startswith("build") and not d.startswith(".")
            and not (rel_dir == "." and d == "doc"))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.normpath(os.path.join(rel_dir, name))


def check(root, plan):
    problems = []
    for rel in source_files(root):
        folder = owner(rel, plan)
        if folder is None:
            problems.append(f"{rel}: no line of the house plan names its folder")
            continue
        allowed = plan[folder]
        if allowed == ["*"]:
            continue
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                if "/" not in target:
                    target = os.path.normpath(os.path.join(os.path.dirname(rel), target))
                if under(target, folder) or any(under(target, a) for a in allowed):
                    continue
                problems.append(f"{rel}:{number}: includes {target}, which {folder}/ may not use")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    root = os.path.abspath(root)
    plan = read_plan(os.path.join(root, "tools", "arrows", "house_plan.txt"))
    problems = check(root, plan)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) against the house plan (tools/arrows/house_plan.txt)",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
