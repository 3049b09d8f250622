#!/usr/bin/env python3
"""`third-party.py check` on notices, SBOMs and tables changed here, one change each: each must
fail, naming what is missing, and the inputs as made must pass.

The table (PARTS): the part left out; listed without the image; another part listed for it.
Notices: a heading of a part that the image holds left out; the same heading with another
Debian version; GCC's runtime library exception left out (a line range of its copyright file,
which no linked file's paragraph asks for); a copyright that a file the image links is under
left out. SBOM: a part's Debian version changed; its Debian package changed; the image's
dependency on the part left out.

The check runs here, on one image (the module): what it links is read once, and one image is
enough to see each failure.

Usage: checkThirdPartyTampered.py --script third-party.py --notices FILE --sbom FILE --work DIR
                                  --system windows|linux [--build DIR] IMAGE
"""
import argparse
import contextlib
import dataclasses
import importlib.util
import io
import json
import os
import re
import shutil
import sys


def fail(message):
    print("checkThirdPartyTampered: " + message, file=sys.stderr)
    raise SystemExit(1)


def load(script):
    """third-party.py as a module (its tables and its reading of copyright files)."""
    found = importlib.util.spec_from_file_location("third_party", script)
    module = importlib.util.module_from_spec(found)
    sys.path.insert(0, os.path.dirname(script))
    found.loader.exec_module(module)
    # What an image links does not change from one case to the next.
    for name in ("pdb_inputs", "linux_inputs", "packages_of"):
        setattr(module, name, memoised(getattr(module, name)))
    module.PROJECT = os.path.dirname(os.path.dirname(os.path.realpath(script)))
    return module


def memoised(function):
    results = {}

    def call(*arguments):
        key = repr([sorted(a) if isinstance(a, (set, frozenset)) else a for a in arguments])
        if key not in results:
            results[key] = function(*arguments)
        return results[key]
    return call


def run_check(third_party, options, notices_path, sbom_path):
    """(status, what it printed) of the check on the image, run here: what the image links is
    read at the first case only (third_party's readers are memoised by load())."""
    printed = io.StringIO()
    status = 0
    with contextlib.redirect_stdout(printed), contextlib.redirect_stderr(printed):
        try:
            third_party.check(options.system, [(os.path.basename(options.image), options.image)], notices_path,
                              sbom_path, options.build, third_party.PROJECT)
        except SystemExit as stopped:
            status = stopped.code if isinstance(stopped.code, int) else 1
            if not isinstance(stopped.code, int):
                print(stopped.code, file=sys.stderr)
    return status, printed.getvalue()


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for name in ("script", "notices", "sbom", "work", "system"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--build")
    parser.add_argument("image")
    options = parser.parse_args(arguments)
    third_party = load(os.path.abspath(options.script))
    image = os.path.basename(options.image)
    with open(options.notices, encoding="utf-8") as file:
        notices = file.read()
    with open(options.sbom, encoding="utf-8") as file:
        sbom = json.load(file)

    # The first part the image holds, as the table says, its heading, and the copyright of a
    # linked file that the notices must give (of the first linked file that has one).
    project = third_party.PROJECT
    inputs = (third_party.pdb_inputs(options.image, project) if options.system == "windows"
              else third_party.linux_inputs(options.image, options.build))
    parts, _ = third_party.linked_parts(options.system, inputs, project)
    if not parts:
        fail(f"{image} holds no part of the table")
    part = sorted(parts, key=lambda p: p.ref)[0]
    version = third_party.package_version(part.package)
    heading = f"  {part.name}, {part.how} from Debian package {part.package} {version}: "
    lines = [line for line in notices.split("\n") if line.startswith(heading) and image in line]
    if len(lines) != 1:
        fail(f"the notices have {len(lines)} headings of {part.name} for {image}, not 1")
    required = next(((p, paragraph) for p, files in sorted(parts.items(), key=lambda item: item[0].ref)
                     for path, member in files
                     for paragraph in third_party.required_paragraphs(third_party.NOTICES[p.notice], path, member)
                     if paragraph.copyright), None)
    if required is None:
        fail(f"no file that {image} links is under a copyright that the notices must give")
    exception = re.search(r"^GCC RUNTIME LIBRARY EXCEPTION$.*?^requirements of the license of GCC\.$", notices,
                          re.M | re.S)
    if exception is None:
        fail("the notices do not give GCC's runtime library exception")
    gcc = next((p for p in parts if p.notice.startswith("gcc")), None)
    if gcc is None:
        fail(f"{image} holds no GCC runtime library")

    def without_dependency(document):
        for dependency in document["dependencies"]:
            if dependency["ref"].endswith("/" + image) or dependency["ref"].endswith(":" + image):
                dependency["dependsOn"] = [on for on in dependency["dependsOn"] if on != "part:" + part.ref]
        return document

    def with_property(name, value):
        def change(document):
            for component in document["components"]:
                if component.get("bom-ref") == "part:" + part.ref:
                    for each in component["properties"]:
                        if each["name"] == name:
                            each["value"] = value
            return document
        return change

    # Tables changed: the part left out; listed without the image; another part of the system,
    # which the image does not hold, listed for it.
    other = next((p for p in third_party.PARTS if p.system == options.system and p not in parts), None)
    if other is None:
        fail(f"{image} holds every part of the table")

    def table_without(parts_table):
        return tuple(p for p in parts_table if p != part)

    def table_without_image(parts_table):
        return tuple(dataclasses.replace(p, images=tuple(i for i in p.images if i != image)) if p == part else p
                     for p in parts_table)

    def table_with_other(parts_table):
        return tuple(dataclasses.replace(p, images=p.images + (image,)) if p == other else p for p in parts_table)

    sbom_says = f"{image}: the SBOM does not name {part.name} as Debian package {part.package} {version}"
    # (case, the notices' text, a change to the SBOM or None, what the check must say[, a change
    # to the table])
    cases = (
        ("as made", notices, None, None),
        ("the part left out of the table", notices, None, "which no part of scripts/third-party.py names",
         table_without),
        ("the part listed without the image", notices, None,
         f"{image} holds {part.name} ({part.package}; e.g. ", table_without_image),
        (f"{other.name} listed for the image", notices, None,
         f"{image}: the table says it holds {other.name} ({other.package}), but it does not", table_with_other),
        ("a heading left out of the notices", notices.replace(lines[0] + "\n", ""), None,
         f"{image}: the notices do not name {part.name} from {part.package} {version}"),
        ("a heading with another version", notices.replace(lines[0], lines[0].replace(version, version + "+other")),
         None, f"{image}: the notices do not name {part.name} from {part.package} {version}"),
        ("GCC's runtime library exception left out", notices.replace(exception.group(0), ""), None,
         f"{image}: the notices do not give {gcc.name}'s licence text from "
         f"{third_party.NOTICES[gcc.notice].copyright_file} that begins 'GCC RUNTIME LIBRARY EXCEPTION'"),
        (f"the copyright {third_party.normalised(required[1].copyright)[:40]!r}... left out",
         notices.replace(required[1].copyright, ""), None,
         f"({third_party.normalised(required[1].copyright)}), which the notices do not give"),
        ("the part's Debian version changed in the SBOM", notices, with_property("debian:version", version + "+other"),
         sbom_says),
        ("the part's Debian package changed in the SBOM", notices, with_property("debian:package", part.package + "-other"),
         sbom_says),
        ("the image's dependency on the part left out of the SBOM", notices, without_dependency,
         f"{image}: the SBOM does not say that {image} holds {part.name}"),
    )
    shutil.rmtree(options.work, ignore_errors=True)
    os.makedirs(options.work)
    for index, (case, text, change, expected, *table) in enumerate(cases):
        if text is notices and change is None and not table and expected is not None:
            fail(f"the case {case} changes nothing")
        if text is not notices and text == notices:
            fail(f"the case {case} did not change the notices")
        notices_path = os.path.join(options.work, f"{index}.notices.txt")
        sbom_path = os.path.join(options.work, f"{index}.cdx.json")
        with open(notices_path, "w", encoding="utf-8") as file:
            file.write(text)
        document = json.loads(json.dumps(sbom))
        if change is not None:
            document = change(document)
            if document == sbom:
                fail(f"the case {case} did not change the SBOM")
        with open(sbom_path, "w", encoding="utf-8") as file:
            json.dump(document, file)
        parts_table = third_party.PARTS
        if table:
            third_party.PARTS = table[0](parts_table)
        try:
            status, printed = run_check(third_party, options, notices_path, sbom_path)
        finally:
            third_party.PARTS = parts_table
        if expected is None:
            if status != 0:
                fail(f"the check failed on the notices and SBOM as made ({status}):\n{printed}")
            print(f"{case}: passed")
            continue
        said = [line for line in printed.splitlines() if expected in line]
        if status == 0 or not said:
            fail(f"{case}: the check did not fail saying '{expected}' ({status}):\n{printed}")
        print(f"{case}: {said[0]}")
    print("checkThirdPartyTampered: passed")


if __name__ == "__main__":
    main(sys.argv[1:])
