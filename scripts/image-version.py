#!/usr/bin/env python3
"""What the version resource of each Windows image says, read without loading the image.

Usage: image-version.py FILE...
Prints one line per file, its fields separated by tabs: the file as given, FileVersion
("1.1.0.0", from the fixed part), the language of the first translation as a decimal LCID
(1033), and CompanyName of that translation's string table. A file without a version resource
gets empty fields. The installer's File table takes Version and Language from here, and the
release tests compare the images with it: the one place this project reads a version resource
from a file (binutils' windres writes the resource out as a resource script).
"""
import re
import shutil
import subprocess
import sys

WINDRES = "x86_64-w64-mingw32-windres"


def version_resource(path):
    """(file version, language, company name) of the image at `path`; empty strings without one."""
    windres = shutil.which(WINDRES)
    if windres is None:
        raise SystemExit(f"image-version: {WINDRES} not found (Debian package binutils-mingw-w64-x86-64)")
    run = subprocess.run([windres, "-J", "coff", "-i", path, "-O", "rc"], capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit(f"image-version: cannot read the resources of {path}: {run.stderr.strip().splitlines()[-1] if run.stderr.strip() else run.returncode}")
    script = run.stdout
    fixed = re.search(r"^\s*FILEVERSION\s+(\d+),\s*(\d+),\s*(\d+),\s*(\d+)\s*$", script, re.MULTILINE)
    if fixed is None:
        return "", "", ""
    translation = re.search(r'VALUE "Translation",\s*(0x[0-9a-fA-F]+|\d+)', script)
    company = re.search(r'VALUE "CompanyName",\s*"((?:[^"]|"")*)"', script)
    return (
        ".".join(fixed.groups()),
        str(int(translation.group(1), 0)) if translation else "",
        company.group(1).replace('""', '"') if company else "",
    )


def main(files):
    if not files:
        raise SystemExit(__doc__.strip().splitlines()[2])
    for path in files:
        print("\t".join((path,) + version_resource(path)))


if __name__ == "__main__":
    main(sys.argv[1:])
