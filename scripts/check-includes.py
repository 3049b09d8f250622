#!/usr/bin/env python3
"""Checks that every #include of the project's C and C++ files runs the way docs/HACKING.md
allows: its table under "Calls go one way" names, for each part of the tree (a folder or a
file), the parts that the part's files may include. An include is resolved as the compiler resolves it (beside the including
file, then each include root of the build); headers that are not the project's (the C++
library, Boost, GoogleTest, the system's Windows headers) are not checked.
Usage: check-includes.py [--edges]   (--edges: print the edges the tree has, and check nothing)
"""
import os
import re
import subprocess
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
DOCUMENT = "docs/HACKING.md"
TABLE_TITLE = "| part | what it is | its files may include |"
# Where the builds look for "..." and <...> includes, as the CMake targets give them.
INCLUDE_ROOTS = ["source", "toolkit", "tools", "include", ".", "simulation/winstandin/include",
                 "tests/support", "tests/tools", "bench", "fuzz"]
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def read_table():
    """Each path of the table (a folder or a file) with the row it is named in, and each row
    (named by its first path) with the rows its files may include. The paths of one row are one
    part."""
    lines = open(os.path.join(ROOT, DOCUMENT), encoding="utf-8").read().splitlines()
    try:
        start = lines.index(TABLE_TITLE)
    except ValueError:
        sys.exit(f"check-includes.py: {DOCUMENT} has no table starting '{TABLE_TITLE}'")
    row_of = {}
    wanted = {}
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        paths = [path.rstrip("/") for path in re.findall(r"`([^`]+)`", cells[0])]
        if not paths:
            sys.exit(f"check-includes.py: {DOCUMENT}: a row of the table names no part: {line}")
        for path in paths:
            row_of[path] = paths[0]
        wanted[paths[0]] = [target.rstrip("/") for target in re.findall(r"`([^`]+)`", cells[-1])]
    allowed = {}
    for row, targets in wanted.items():
        for target in targets:
            if target not in row_of:
                sys.exit(f"check-includes.py: {DOCUMENT}: '{row}' may include '{target}', which no row names")
        allowed[row] = {row_of[target] for target in targets}
    return row_of, allowed


def part_of(path, row_of, paths):
    """The row of the longest path of the table that holds `path`, or None."""
    for part in paths:
        if path == part or path.startswith(part + "/"):
            return row_of[part]
    return None


def resolve(including, name, quoted):
    candidates = ([os.path.dirname(including)] if quoted else []) + INCLUDE_ROOTS
    for folder in candidates:
        path = os.path.normpath(os.path.join(folder, name))
        for file in (path, path + ".in"):  # a header that the configure step makes
            if os.path.isfile(os.path.join(ROOT, file)):
                return file
    return None


def main():
    row_of, allowed = read_table()
    paths = sorted(row_of, key=len, reverse=True)
    files = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard", "--",
                            "*.h", "*.hpp", "*.c", "*.cpp", "*.h.in"], cwd=ROOT, check=True,
                           capture_output=True, text=True).stdout.split()
    edges = {}
    faults = []
    unlisted = set()
    for file in sorted(files):
        if file.startswith("build/") or not os.path.isfile(os.path.join(ROOT, file)):
            continue
        source = part_of(file, row_of, paths)
        if source is None:
            unlisted.add(os.path.dirname(file))
            continue
        with open(os.path.join(ROOT, file), encoding="utf-8") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                included = resolve(file, match.group(1), '"' in line.split("include", 1)[1][:3])
                if included is None:
                    continue
                target = part_of(included, row_of, paths)
                if target is None:
                    unlisted.add(os.path.dirname(included))
                    continue
                if target == source:
                    continue
                edges.setdefault((source, target), f"{file}:{number}")
                if target not in allowed[source]:
                    faults.append(f"{file}:{number}: includes {included}: {source} → {target} is not an edge "
                                  f"of the table in {DOCUMENT} (\"Calls go one way\")")
    if "--edges" in sys.argv[1:]:
        for (source, target), where in sorted(edges.items()):
            print(f"{source} -> {target}   ({where})")
        return 0
    for folder in sorted(unlisted):
        faults.append(f"{folder}: a folder with C or C++ files that the table in {DOCUMENT} does not list")
    for fault in faults:
        print(fault, file=sys.stderr)
    print(f"check-includes.py: {len(files)} files, {len(edges)} edges between {len(allowed)} parts: "
          + ("every include runs the documented way" if not faults else f"{len(faults)} faults"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
