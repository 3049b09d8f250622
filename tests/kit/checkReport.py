#!/usr/bin/env python3
"""Checks the JUnit report of a vopxi-kit run (tests/kit/conformanceKit.sh).

A run that must pass (--manifest): it exited with 0, every program of the manifest has its
testsuite and no other program does, nothing failed, the cases skipped are exactly those the
manifest expects on the system (--system) with the manifest's reasons, and the module's SHA-256
property is that of --module.
A run that must fail (--fails PROGRAM CASE): it exited with 1, every failure is in PROGRAM, one of
them is a case whose name holds CASE, and the runner's output names it.
"""
import argparse
import fnmatch
import hashlib
import json
import sys
import xml.etree.ElementTree as ElementTree

SKIP_WORDING = {"wine": "expected to be skipped under Wine: ", "windows": "expected to be skipped on Windows: "}


def case_name(suite, testcase):
    """Suite.Case as GoogleTest names it, from the report's class program.Suite."""
    return testcase.get("classname")[len(suite.get("name")) + 1:] + "." + testcase.get("name")


def problems_of_passing_run(root, arguments):
    problems = []
    with open(arguments.manifest, encoding="utf-8") as manifest_file:
        manifest = json.load(manifest_file)
    programs = {program["name"]: program for program in manifest["programs"]}
    suites = {suite.get("name"): suite for suite in root.findall("testsuite")}
    for missing in sorted(set(programs) - set(suites)):
        problems.append(f"the program {missing} of the manifest is not in the report")
    for extra in sorted(set(suites) - set(programs)):
        problems.append(f"the report has a program {extra} that the manifest does not list")
    with open(arguments.module, "rb") as module:
        sha256 = hashlib.sha256(module.read()).hexdigest()
    for name, suite in sorted(suites.items()):
        properties = {p.get("name"): p.get("value") for p in suite.findall("properties/property")}
        if properties.get("module.sha256") != sha256:
            problems.append(f"{name}: module.sha256 is {properties.get('module.sha256')}, the zip's DLL has {sha256}")
        if properties.get("wine", "no") == "no" and arguments.system == "wine":
            problems.append(f"{name}: the report says it did not run under Wine")
        cases = suite.findall("testcase")
        if not cases:
            problems.append(f"{name}: no case ran")
        expected = programs.get(name, {}).get("skipped", {}).get(arguments.system, [])
        for pattern in expected:
            if not any(fnmatch.fnmatchcase(case_name(suite, case), pattern["cases"]) for case in cases):
                problems.append(f"{name}: no case matches the expected skip {pattern['cases']}")
        for case in cases:
            full = case_name(suite, case)
            if case.find("failure") is not None:
                problems.append(f"{name}: {full} failed: {case.find('failure').get('message')}")
            reasons = [p["reason"] for p in expected if fnmatch.fnmatchcase(full, p["cases"])]
            skipped = case.find("skipped")
            if reasons and skipped is None:
                problems.append(f"{name}: {full} ran, though the manifest expects it skipped")
            elif skipped is not None and not reasons:
                problems.append(f"{name}: {full} was skipped, which the manifest does not expect: "
                                f"{skipped.get('message')}")
            elif skipped is not None and skipped.get("message") != SKIP_WORDING[arguments.system] + reasons[0]:
                problems.append(f"{name}: {full} was skipped for another reason: {skipped.get('message')}")
    if arguments.exit_status != 0:
        problems.append(f"vopxi-kit exited with {arguments.exit_status}, not 0")
    return problems


def problems_of_failing_run(root, arguments, output):
    problems = []
    program, wanted = arguments.fails
    failed = [(suite.get("name"), case_name(suite, case)) for suite in root.findall("testsuite")
              for case in suite.findall("testcase") if case.find("failure") is not None]
    if not any(name == program and wanted in case for name, case in failed):
        problems.append(f"no failed case {wanted} of {program}; the failures: {failed}")
    for name, case in failed:
        if name != program:
            problems.append(f"{name}: {case} failed as well, which the fault should not touch")
    if not any(line.startswith("     failed: ") and wanted in line for line in output.splitlines()):
        problems.append(f"vopxi-kit's output does not name {wanted} as failed")
    if root.get("failures") in (None, "0"):
        problems.append("the report's failures count is 0")
    if arguments.exit_status != 1:
        problems.append(f"vopxi-kit exited with {arguments.exit_status}, not 1")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--report", required=True)
    parser.add_argument("--exit-status", type=int, required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--manifest")
    parser.add_argument("--system", choices=sorted(SKIP_WORDING))
    parser.add_argument("--module")
    parser.add_argument("--fails", nargs=2, metavar=("PROGRAM", "CASE"))
    arguments = parser.parse_args()
    with open(arguments.output, encoding="utf-8", errors="replace") as output_file:
        output = output_file.read().replace("\r", "")
    try:
        root = ElementTree.parse(arguments.report).getroot()
    except (OSError, ElementTree.ParseError) as error:
        print(f"checkReport: the report {arguments.report} does not parse: {error}")
        return 1
    if root.tag != "testsuites":
        print(f"checkReport: the report's root is <{root.tag}>, not <testsuites>")
        return 1
    if arguments.fails:
        problems = problems_of_failing_run(root, arguments, output)
    else:
        problems = problems_of_passing_run(root, arguments)
    for problem in problems:
        print(f"checkReport: {problem}")
    if problems:
        return 1
    total = sum(1 for _ in root.iter("testcase"))
    print(f"checkReport: {len(root.findall('testsuite'))} programs, {total} cases, as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
