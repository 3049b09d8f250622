#!/usr/bin/env python3
"""Checks that each fact of the product is written once in the code that ships or is shared
(source/, values/, toolkit/, tools/, simulation/, winapi/): the supported models and their part
numbers, the interface class they are found under, the DeviceProperties key, the names of the
values read there and the size of the buffer each is read into. Outside comments, each fact's
text stands in exactly one file, its home (source/user/kModelDescriptors.h,
source/platform/deviceProperties.h); everything else reads it from there. A test may write the
facts out, as what the module must do: tests/ is not checked.
Usage: check-facts.py
"""
import os
import re
import subprocess
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
FOLDERS = ["source", "values", "toolkit", "tools", "simulation", "winapi"]
EXTENSIONS = (".h", ".hpp", ".c", ".cpp")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[^\n]*', re.MULTILINE)

# Each fact: its name, where it may be written (None: nowhere), and how its text is found. A
# "text" fact is looked for inside string literals, as a word and in any letter case, as the
# registry compares names (letters, digits and _ around it make another word:
# kDevicePropertiesKey is a name, not the key's text); a "code" fact in the code outside
# literals, as a word, a number with its suffix (128u is the buffer's size too).
FACTS = [
    ("the first model's name", "source/user/kModelDescriptors.h", "text", r"VO PXIe-9731"),
    ("the second model's name", "source/user/kModelDescriptors.h", "text", r"VO PXIe-9742"),
    ("the first model's part number", "source/user/kModelDescriptors.h", "text", r"350412-01"),
    ("the second model's part number", "source/user/kModelDescriptors.h", "text", r"350413-01"),
    ("the interface class", "source/user/kModelDescriptors.h", "code", r"0x7d5fbccc"),
    ("the interface class as text", None, "text", r"7d5fbccc"),
    ("the key of the values", "source/platform/deviceProperties.h", "text", r"DeviceProperties"),
    ("the model name's value", "source/platform/deviceProperties.h", "text", r"modelName"),
    ("the manufacturer's value", "source/platform/deviceProperties.h", "text", r"manufacturerName"),
    ("the serial number's value", "source/platform/deviceProperties.h", "text", r"serialNumber"),
    ("the buffer's size", "source/platform/deviceProperties.h", "code", r"128"),
]

# What shares a fact's text but is another thing, said here one by one: (file, the fact's
# text, why it is not the fact).
NOT_THE_FACT = [
    ("tools/find/reports.cpp", "serialNumber",
     "vopxi-find's own output field of its --json listing, named like the value it shows"),
    ("source/platform/tStatusBlock.h", "128",
     "the offset of the status record's extension, a fact of the record's layout"),
]


def project_files():
    listed = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard", "--"] + FOLDERS,
                            cwd=ROOT, capture_output=True, text=True, check=True).stdout.split()
    return sorted(path for path in listed
                  if path.endswith(EXTENSIONS) and os.path.isfile(os.path.join(ROOT, path)))


def split_code(text):
    """The file's code outside comments and literals, and the contents of its string and
    character literals (raw ones too), each as one text; comments are left out of both."""
    code = []
    literals = []
    at = 0
    length = len(text)
    while at < length:
        char = text[at]
        if text.startswith("//", at):
            end = text.find("\n", at)
            at = length if end < 0 else end
        elif text.startswith("/*", at):
            end = text.find("*/", at + 2)
            at = length if end < 0 else end + 2
            code.append(" ")
        elif char == 'R' and text.startswith('R"', at) and (at == 0 or not (text[at - 1].isalnum() or
                                                                            text[at - 1] == "_")):
            open_paren = text.find("(", at + 2)
            delimiter = text[at + 2:open_paren]
            close = text.find(")" + delimiter + '"', open_paren)
            end = length if close < 0 else close
            literals.append(text[open_paren + 1:end])
            at = length if close < 0 else close + len(delimiter) + 2
            code.append(" ")
        elif char in "\"'":
            # A ' between digits separates them (1'000), it opens no literal.
            if char == "'" and at > 0 and text[at - 1].isalnum() and at + 1 < length and text[at + 1].isalnum():
                at += 1
                continue
            end = at + 1
            while end < length and text[end] != char and text[end] != "\n":
                end += 2 if text[end] == "\\" else 1
            literals.append(text[at + 1:end])
            at = end + 1
            code.append(" ")
        else:
            code.append(char)
            at += 1
    return "".join(code), "\n".join(literals)


def main():
    faults = []
    found = {name: [] for name, *_ in FACTS}
    for path in project_files():
        text = open(os.path.join(ROOT, path), encoding="utf-8").read()
        # An include names a file, whose name may be a fact's (deviceProperties.h).
        code, literals = split_code(INCLUDE.sub("", text))
        for name, home, kind, pattern in FACTS:
            # A number counts with its suffix too (128u, 128UL), not as a part of another (1.128).
            before, suffix = (r"(?<![A-Za-z0-9_.])", r"[uUlLzZ]*") if kind == "code" else (r"(?<![A-Za-z0-9_])", "")
            word = re.compile(before + pattern + suffix + r"(?![A-Za-z0-9_])", re.IGNORECASE)
            if not word.search(literals if kind == "text" else code):
                continue
            if any(path == file and pattern == text for file, text, _ in NOT_THE_FACT):
                continue
            found[name].append(path)
    for name, home, kind, pattern in FACTS:
        paths = found[name]
        if home is None:
            if paths:
                faults.append(f"{name} ({pattern}) is written in {', '.join(paths)}, "
                              "and nothing ships it as text: read it from its home")
        elif paths != [home]:
            elsewhere = [path for path in paths if path != home]
            if home not in paths:
                faults.append(f"{name} ({pattern}) is not written in its home {home}")
            if elsewhere:
                faults.append(f"{name} ({pattern}) is written again in {', '.join(elsewhere)}: "
                              f"read it from {home}")
    for fault in faults:
        print(f"check-facts.py: {fault}", file=sys.stderr)
    if faults:
        return 1
    print(f"check-facts.py: {len(FACTS)} facts of the product, each written in one file")
    return 0


if __name__ == "__main__":
    sys.exit(main())
