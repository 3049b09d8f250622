#!/usr/bin/env python3
"""unreached.py EXPORT_JSON EXPORT_LCOV ROOT EXCEPTIONS_MD

Lists every line and branch of the module's sources that no test reached, read from llvm-cov's
JSON export (branches, with their columns) and its lcov export (line counts), and checks the list
against the explanations in EXCEPTIONS_MD. Exits 1, naming the place, when an unreached line or
branch has no explanation, when an explanation names a place the tests now reach, or when the
document names a file and line that is not in our sources.

An explanation is a section whose heading names the place, `## source/user/discovery.cpp, line 34:
...` (or `lines 27-29`), followed by an indented copy of that source line; the copy must still
match, so that an explanation cannot silently drift onto another line when the code moves.
Elsewhere in the text a place is written `source/...:LINE`.
"""

import json
import os
import re
import sys

SOURCE_DIRS = ("source/platform/", "source/user/")
HEADING = re.compile(r"^##\s+`?(source/[\w./-]+?)`?,\s+lines?\s+(\d+)(?:\s*[-\u2013]\s*(\d+))?\b")
PROSE_PLACE = re.compile(r"\b(source/[\w./-]+\.(?:cpp|h)):(\d+)\b")
LOOSE_PLACE = re.compile(r"\b([\w-]+\.(?:cpp|h)),?\s+line\s+(\d+)\b")


def relative(path, root):
    path = os.path.normpath(path)
    return path[len(root):] if path.startswith(root) else None


def ours(path):
    return path is not None and path.startswith(SOURCE_DIRS)


def unreached_places(export_json, export_lcov, root):
    """(file, line, column or None, what) for every unreached line and branch, in source order."""
    places = set()
    current = None
    with open(export_lcov, encoding="utf-8", errors="replace") as lcov:
        for text in lcov:
            text = text.strip()
            if text.startswith("SF:"):
                current = relative(text[3:], root)
            elif text.startswith("DA:") and ours(current):
                line, count = text[3:].split(",")[:2]
                if int(count) == 0:
                    places.add((current, int(line), 0, "line not run"))
            elif text == "end_of_record":
                current = None

    with open(export_json, encoding="utf-8") as exported:
        data = json.load(exported)["data"]

    def add_branches(branches, filenames):
        for branch in branches:
            # [line, column, end line, end column, true count, false count, file id, expanded id, kind]
            line, column, true_count, false_count, file_id = branch[0], branch[1], branch[4], branch[5], branch[6]
            name = relative(filenames[file_id] if file_id < len(filenames) else filenames[0], root)
            if not ours(name):
                continue
            if true_count == 0:
                places.add((name, line, column, "branch never true"))
            if false_count == 0:
                places.add((name, line, column, "branch never false"))

    for export in data:
        for entry in export.get("files", []):
            add_branches(entry.get("branches", []), [entry["filename"]])
            for expansion in entry.get("expansions", []):
                add_branches(expansion.get("branches", []), expansion.get("filenames", [entry["filename"]]))
    return sorted(places)


def read_exceptions(path, root):
    """The explained places [(file, first line, last line)] and every fault of the document itself."""
    explained, faults = [], []
    sources = {}

    def source_lines(name):
        if name not in sources:
            full = os.path.join(root, name)
            sources[name] = open(full, encoding="utf-8").read().splitlines() if os.path.isfile(full) else None
        return sources[name]

    def check_place(number, name, line):
        lines = source_lines(name)
        if not ours(name) or lines is None:
            faults.append(f"{path}:{number}: {name} is not a file of source/platform or source/user")
        elif not 1 <= line <= len(lines):
            faults.append(f"{path}:{number}: {name} has no line {line} (it has {len(lines)})")
        else:
            return lines
        return None

    text = open(path, encoding="utf-8").read().splitlines()
    for number, line_text in enumerate(text, 1):
        heading = HEADING.match(line_text)
        if heading:
            name, first = heading.group(1), int(heading.group(2))
            last = int(heading.group(3) or first)
            lines = check_place(number, name, last) and check_place(number, name, first)
            explained.append((name, first, last))
            # The section's first indented block quotes the first line of the place.
            quote = next((t for t in text[number:] if t.startswith("    ") or t.startswith("## ")), None)
            if lines and (quote is None or quote.startswith("## ")):
                faults.append(f"{path}:{number}: the explanation of {name}, line {first} quotes no source line")
            elif lines and quote.strip() != lines[first - 1].strip():
                faults.append(f"{path}:{number}: the explanation of {name}, line {first} quotes "
                              f"'{quote.strip()}', but that line is now '{lines[first - 1].strip()}'")
            continue
        for match in PROSE_PLACE.finditer(line_text):
            check_place(number, match.group(1), int(match.group(2)))
        for match in LOOSE_PLACE.finditer(line_text):
            faults.append(f"{path}:{number}: '{match.group(0)}': write a place of our sources as "
                          f"source/...:LINE")
    return explained, faults


def main():
    export_json, export_lcov, root, exceptions = sys.argv[1:5]
    root = os.path.normpath(root) + os.sep
    places = unreached_places(export_json, export_lcov, root)
    for name, line, column, what in places:
        print(f"{name}:{line}:{column}: {what}" if column else f"{name}:{line}: {what}")
    if not places:
        print("none")

    explained, faults = read_exceptions(exceptions, root)
    shown = os.path.relpath(exceptions, root)

    def covers(entry, name, line):
        return entry[0] == name and entry[1] <= line <= entry[2]

    unexplained = sorted({(name, line) for name, line, _, _ in places
                          if not any(covers(entry, name, line) for entry in explained)})
    faults += [f"{name}:{line}: not reached by any test, and not explained in {shown}" for name, line in unexplained]
    for entry in explained:
        if not any(covers(entry, name, line) for name, line, _, _ in places):
            faults.append(f"{entry[0]}:{entry[1]}: explained in {shown}, but the tests reach it now: "
                          f"remove the explanation")
    for fault in faults:
        print(f"run-coverage.sh: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
