#!/usr/bin/env python3
"""Counts the instructions of one open and close of the module and of one bare walk on each
benchmark machine, under callgrind (counts that the machine's load does not change).

Runs PROGRAM (vopxilur_open_instructions of a bench build) under valgrind --tool=callgrind,
reads the dumps it asks for ("module/N", "bare/N", each after ROUNDS calls), prints a table of
instructions per call and the module's own work (module - bare walk), and writes them as JSON
with --out. Only the standard library is used.
"""
import argparse
import glob
import json
import os
import re
import subprocess
import sys
import tempfile


def run_under_callgrind(program, rounds):
    """{(kind, devices): instructions} of the run's dumps."""
    with tempfile.TemporaryDirectory(prefix="vopxilur-callgrind-") as folder:
        out = os.path.join(folder, "callgrind.out")
        command = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, program, str(rounds)]
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            sys.stderr.write(result.stdout + result.stderr)
            raise SystemExit("count-instructions: %s failed with exit status %d" % (program, result.returncode))
        counts = {}
        for path in glob.glob(out + ".*"):
            with open(path) as f:
                text = f.read()
            trigger = re.search(r"^desc: Trigger: Client Request: (module|bare)/(\d+)$", text, re.M)
            summary = re.search(r"^summary: (\d+)$", text, re.M)
            if trigger and summary:
                counts[(trigger.group(1), int(trigger.group(2)))] = int(summary.group(1))
        return counts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default="build/bench/bench/vopxilur_open_instructions")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--out", help="write the rows as JSON to this file")
    args = parser.parse_args()

    counts = run_under_callgrind(args.program, args.rounds)
    sizes = sorted({devices for _, devices in counts})
    rows = []
    for devices in sizes:
        if ("module", devices) not in counts or ("bare", devices) not in counts:
            raise SystemExit("count-instructions: no dump of the module or the bare walk at %d devices" % devices)
        module = counts[("module", devices)] / args.rounds
        bare = counts[("bare", devices)] / args.rounds
        rows.append({"devices": devices, "moduleInstructions": module, "bareInstructions": bare,
                     "ownInstructions": module - bare})
    if not rows:
        raise SystemExit("count-instructions: %s dumped no counts" % args.program)

    print("Instructions per open and close (callgrind, %d rounds each):" % args.rounds)
    print("| devices | module | bare walk | module's own work | module / bare |")
    print("|---:|---:|---:|---:|---:|")
    for r in rows:
        print("| %d | %.0f | %.0f | %.0f | %.2f |" % (r["devices"], r["moduleInstructions"], r["bareInstructions"],
                                                   r["ownInstructions"],
                                                   r["moduleInstructions"] / r["bareInstructions"]))
    if args.out:
        with open(args.out, "w") as f:
            json.dump({"rounds": args.rounds, "openClose": rows}, f, indent=1)


if __name__ == "__main__":
    main()
