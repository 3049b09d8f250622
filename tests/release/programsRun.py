#!/usr/bin/env python3
"""The files that the programs seen by checkDist.sh's probe ran, and the Debian package of each.

Each run the probe recorded (SEEN/NAME.PID.program: the file found through PATH;
NAME.PID.environment) gives: the file itself; the interpreter on its #! line when the kernel
runs it directly (a "#!/usr/bin/env NAME" line finds NAME through PATH, where the probe sees
it); and each library in its LD_PRELOAD (faketime's, say; $LIB as the loader reads it). Prints one line per file:
"PACKAGE<TAB>FILE", PACKAGE "-" when no Debian package holds the file.

Usage: programsRun.py SEEN
"""
import glob
import os
import re
import subprocess
import sys


def interpreter(path):
    try:
        with open(path, "rb") as file:
            line = file.readline(256)
    except OSError:
        return None
    if not line.startswith(b"#!"):
        return None
    words = line[2:].decode(errors="replace").split()
    if not words or os.path.basename(words[0]) == "env":
        return None
    return words[0]


def owners(paths):
    """{path: the Debian package that holds it (resolved first: the file that runs, not the
    package's link to it; then as given; each also in the other spelling of a merged /usr), or
    None}."""
    candidates = {}
    for path in paths:
        spellings = []
        for each in (os.path.realpath(path), path):
            spellings.append(each)
            if each.startswith(("/bin/", "/sbin/", "/lib/", "/lib64/")):
                spellings.append("/usr" + each)
            elif each.startswith(("/usr/bin/", "/usr/sbin/", "/usr/lib/", "/usr/lib64/")):
                spellings.append(each[len("/usr"):])
        candidates[path] = list(dict.fromkeys(spellings))
    every = sorted({each for spellings in candidates.values() for each in spellings})
    done = subprocess.run(["dpkg-query", "-S"] + every, capture_output=True, text=True)
    holder = {}
    for line in done.stdout.splitlines():
        packages, _, found = line.partition(": ")
        holder.setdefault(found, packages.split(", ")[0].split(":")[0])
    return {path: next((holder[each] for each in spellings if each in holder), None)
            for path, spellings in candidates.items()}


def expanded(library):
    """The files a preloaded library's name stands for: the loader reads $LIB as its library
    folder (Debian's multiarch one, lib64 or lib) and $PLATFORM as the machine's name."""
    machine = os.uname().machine
    names = [library]
    for variable, values in (("LIB", (f"lib/{machine}-linux-gnu", "lib64", "lib")), ("PLATFORM", (machine,))):
        names = [re.sub(r"\$\{?" + variable + r"\}?", value, name) for name in names for value in values]
    return sorted(name for name in dict.fromkeys(names) if os.path.isfile(name)) or [library]


def main(arguments):
    if len(arguments) != 1:
        sys.exit(__doc__)
    seen = arguments[0]
    files = set()
    for record in glob.glob(os.path.join(seen, "*.program")):
        with open(record, encoding="utf-8") as file:
            path = file.read().strip()
        if path:
            files.add(path)
            script = interpreter(path)
            if script:
                files.add(script)
    for record in glob.glob(os.path.join(seen, "*.environment")):
        with open(record, "rb") as file:
            for variable in file.read().split(b"\0"):
                if variable.startswith(b"LD_PRELOAD="):
                    for library in variable[len(b"LD_PRELOAD="):].decode(errors="replace").replace(":", " ").split():
                        files.update(expanded(library))
    held = owners(files)
    for path in sorted(files):
        print(f"{held[path] or '-'}\t{path}")


if __name__ == "__main__":
    main(sys.argv[1:])
