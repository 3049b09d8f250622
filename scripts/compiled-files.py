#!/usr/bin/env python3
"""The project's C and C++ files that configured builds compile, for make lint.

compiled-files.py ROOT BUILD_DIR...

Reads each build's compile_commands.json and prints, for every file of the project below ROOT
that one of them compiles (once, sorted), the first build that does and the file's path
relative to ROOT, separated by a tab. Files of the build folders are left out. Fails, naming
them, when the project holds a C or C++ source (git's list) that no build compiles: such a file
would escape the analysis.
"""

import json
import os
import subprocess
import sys


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: compiled-files.py ROOT BUILD_DIR...")
    root = os.path.realpath(sys.argv[1])
    first_build = {}
    for build in sys.argv[2:]:
        database = os.path.join(build, "compile_commands.json")
        if not os.path.isfile(database):
            sys.exit("compiled-files.py: %s is missing: configure the build first" % database)
        with open(database) as entries:
            for entry in json.load(entries):
                path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
                relative = os.path.relpath(path, root)
                if relative.startswith(".." + os.sep) or relative.startswith("build" + os.sep):
                    continue
                first_build.setdefault(relative, build)

    listed = subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard",
                             "--", "*.c", "*.cpp"], check=True, capture_output=True, text=True).stdout
    sources = [path for path in listed.splitlines()
               if not path.startswith("build/") and os.path.isfile(os.path.join(root, path))]
    uncompiled = sorted(path for path in sources if path not in first_build)
    if uncompiled:
        sys.exit("compiled-files.py: no configured build compiles these sources, so nothing analyses them:\n  "
                 + "\n  ".join(uncompiled))

    for relative in sorted(first_build):
        print("%s\t%s" % (first_build[relative], relative))


if __name__ == "__main__":
    main()
