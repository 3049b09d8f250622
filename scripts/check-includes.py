#!/usr/bin/env python3
"""Checks that every #include of the project's C and C++ files runs the way docs/HACKING.md
allows: its table under "Calls go one way" names, for each part of the tree (a folder or a
file), the parts that the part's files may include. Every project include says where its file
lives: "..." is the file's path from the project root (the build's one root for them), and
<...> is the public header (<vopxilur/...>, from include/) or the Windows API (<windows.h>,
<setupapi.h>: natively the stand-in's in winapi/). A "..." include that does not resolve from
the root, or resolves only beside the including file, is a fault, and so is a <...> include of
a project file outside those two folders; headers that are not the project's (the C++ library,
Boost, GoogleTest, the system's Windows headers) are not checked.
Usage: check-includes.py [--edges]   (--edges: print the edges the tree has, and check nothing)
"""
import os
import re
import subprocess
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
DOCUMENT = "docs/HACKING.md"
TABLE_TITLE = "| part | what it is | its files may include |"
# Where the builds look for <...> includes of the project's (CMake: vopxilur::headers, and
# natively vopxilur_winapi); "..." includes are looked up from the project root alone.
ANGLE_ROOTS = ["include", "winapi"]
# Projects of their own inside the tree, built as a host author builds theirs: their "..."
# includes are paths from their own folder.
OWN_PROJECTS = ["tests/consumer/host"]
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


def existing(folder, name):
    """The project file `name` names in `folder` (or the template the configure step makes it
    from), or None."""
    path = os.path.normpath(os.path.join(folder, name))
    for file in (path, path + ".in"):
        if os.path.isfile(os.path.join(ROOT, file)):
            return file
    return None


def resolve(including, name, quoted):
    """The project file an include names, and the fault of its spelling (or None)."""
    if quoted:
        root = next((folder for folder in OWN_PROJECTS if including.startswith(folder + "/")), ".")
        file = existing(root, name)
        if file is not None:
            return file, None
        beside = existing(os.path.dirname(including), name)
        if beside is not None:
            return beside, f'"{name}" is not a path from the project root (write "{os.path.relpath(beside, root)}")'
        return None, None
    for folder in ANGLE_ROOTS:
        file = existing(folder, name)
        if file is not None:
            return file, None
    file = existing(".", name)
    if file is not None:
        return file, f'<{name}> names a project file outside {" and ".join(folder + "/" for folder in ANGLE_ROOTS)} (write "{file}")'
    return None, None


def upward_arrows(edges):
    """The structure drawn from the includes, one box a top-level folder of the tree, must have
    no arrow running back up: a cycle among the folders. Each edge that closes one, as a fault."""
    below = {}
    for (source, target), where in edges.items():
        top_source, top_target = source.split("/")[0], target.split("/")[0]
        if top_source != top_target:
            below.setdefault(top_source, {}).setdefault(top_target, where)

    def reaches(start, goal, seen):
        if start == goal:
            return True
        seen.add(start)
        return any(reaches(step, goal, seen) for step in below.get(start, {}) if step not in seen)

    return [f"{where}: {source} → {target} runs back up: {target} includes {source} too"
            for source, targets in sorted(below.items()) for target, where in sorted(targets.items())
            if reaches(target, source, set())]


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
                included, spelling = resolve(file, match.group(1), '"' in line.split("include", 1)[1][:3])
                if spelling is not None:
                    faults.append(f"{file}:{number}: {spelling}")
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
    faults.extend(upward_arrows(edges))
    for folder in sorted(unlisted):
        faults.append(f"{folder}: a folder with C or C++ files that the table in {DOCUMENT} does not list")
    for fault in faults:
        print(fault, file=sys.stderr)
    print(f"check-includes.py: {len(files)} files, {len(edges)} edges between {len(allowed)} parts: "
          + ("every include runs the documented way" if not faults else f"{len(faults)} faults"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
