#!/usr/bin/env python3
"""scripts/make-msi.py on this build's images, and on copies of them changed here.

  codes    the package code (the summary's revision number) is the same for the same inputs
           (and so is every byte of the MSI), and another for each set of inputs of the same
           version whose files differ: a changed document, a changed PDB, a changed image. The
           product code stays that of the version. Windows Installer takes two packages with
           one package code for the same package (it keeps using its cached copy), so one that
           ignores the files' content would install an old copy.
  refused  images of another build are refused, naming the image, what it is and what it
           should be, and no MSI is written: an image of another version (its version
           resource's FileVersion changed in a copy), an image by another vendor (its
           CompanyName changed), with the vendor given and with the DLL's taken; and a
           version that is not major.minor.patch, no SOURCE_DATE_EPOCH, a URL that is not
           http(s), a PDB missing.

Usage: checkMakeMsi.py --msi-script make-msi.py --peinfo vopxi-peinfo --docs DIR --version V
                       --vendor NAME --work DIR IMAGE... (the DLL and the EXEs, PDBs beside them)
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import run_program  # noqa: E402

IMAGES = ("vopxilur.dll", "vopxi-find.exe", "vopxi-devsim.exe")
EPOCH = "1700000000"
# The version resource's key, the signature of its VS_FIXEDFILEINFO, which follows the key, and
# the UTF-16 key of its CompanyName string.
VERSION_INFO = "VS_VERSION_INFO\0".encode("utf-16-le")
FIXED_FILE_INFO = b"\xbd\x04\xef\xfe"
COMPANY_NAME = "CompanyName\0".encode("utf-16-le")


def fail(message):
    print("checkMakeMsi: " + message, file=sys.stderr)
    raise SystemExit(1)


def run(command, **options):
    return run_program.run("checkMakeMsi", command, **options)


class Inputs:
    """A folder of the images (with their PDBs) and one of the documents, copied from this build."""

    def __init__(self, folder, images, docs):
        self.bin = os.path.join(folder, "bin")
        self.docs = os.path.join(folder, "docs")
        os.makedirs(self.bin)
        for image in images:
            shutil.copy(image, self.bin)
            shutil.copy(os.path.splitext(image)[0] + ".pdb", self.bin)
        shutil.copytree(docs, self.docs)

    def path(self, name):
        return os.path.join(self.docs if name in ("LICENSE", "THIRD-PARTY-NOTICES.txt") else self.bin, name)

    def edit(self, name, change):
        with open(self.path(name), "rb") as file:
            data = file.read()
        changed = change(data)
        if changed == data:
            fail(f"the change made to {name} changed nothing")
        with open(self.path(name), "wb") as file:
            file.write(changed)


def appended(data):
    """The file with a byte after its end (in an image: after its last section, which the
    loader and the version resource reader ignore)."""
    return data + b"\0"


def another_version(data):
    """The image with the minor part of its FileVersion one higher."""
    if data.count(VERSION_INFO) != 1:
        fail("the image has not one version resource")
    at = data.find(FIXED_FILE_INFO, data.index(VERSION_INFO))
    if at < 0:
        fail("the image's version resource has no VS_FIXEDFILEINFO")
    at += 8  # dwFileVersionMS: major in the high word, minor in the low
    word = int.from_bytes(data[at:at + 4], "little")
    return data[:at] + (word + 1).to_bytes(4, "little") + data[at + 4:]


def another_vendor(data):
    """The image with the first letter of its CompanyName's value changed (the length kept)."""
    if data.count(COMPANY_NAME) != 1:
        fail("the image has not one CompanyName")
    at = data.index(COMPANY_NAME) + len(COMPANY_NAME)
    at += (-at) % 4  # the value starts on a 32-bit boundary
    letter = chr(data[at])
    other = "X" if letter != "X" else "Y"
    return data[:at] + other.encode("utf-16-le") + data[at + 2:]


def make_msi(options, inputs, output, vendor):
    """make-msi.py's (status, output) for the inputs."""
    command = [sys.executable, options.msi_script, "--bin", inputs.bin, "--docs", inputs.docs,
               "--version", options.version, "--peinfo", options.peinfo, "--output", output]
    if vendor is not None:
        command += ["--vendor", vendor]
    done = subprocess.run(command, capture_output=True, text=True, env=dict(os.environ, SOURCE_DATE_EPOCH=EPOCH))
    return done.returncode, done.stdout + done.stderr


def codes(path):
    """(product code, package code) of an MSI: its Property table's and its summary's."""
    summary = run(["msiinfo", "suminfo", path])
    package = re.search(r"^Revision number \(UUID\): (\{[0-9A-F-]{36}\})$", summary, re.M)
    product = re.search(r"^ProductCode\t(\{[0-9A-F-]{36}\})$", run(["msiinfo", "export", path, "Property"]), re.M)
    if package is None or product is None:
        fail(f"{path} has no package code or no product code:\n{summary}")
    return product.group(1), package.group(1)


def check_codes(options):
    # (what, the file changed, the change); the first is this build as it is.
    cases = (("as built", None, None),
             ("as built, made again", None, None),
             ("LICENSE changed", "LICENSE", appended),
             ("vopxilur.pdb changed", "vopxilur.pdb", appended),
             ("vopxi-find.exe changed", "vopxi-find.exe", appended))
    made = []
    for index, (what, name, change) in enumerate(cases):
        folder = os.path.join(options.work, "codes", str(index))
        inputs = Inputs(folder, options.images, options.docs)
        if name is not None:
            inputs.edit(name, change)
        output = os.path.join(folder, "vopxilur.msi")
        status, printed = make_msi(options, inputs, output, options.vendor)
        if status != 0:
            fail(f"make-msi.py failed on the inputs {what} ({status}):\n{printed}")
        product, package = codes(output)
        with open(output, "rb") as file:
            made.append((what, product, package, file.read()))
        print(f"{what}: product code {product}, package code {package}")
    first = made[0]
    for what, product, package, data in made[1:]:
        if product != first[1]:
            fail(f"the MSI of the inputs {what} has the product code {product}, not {first[1]}: the version is the same")
    again = made[1]
    if again[2] != first[2] or again[3] != first[3]:
        fail(f"the same inputs made again give another MSI (package code {again[2]}, first {first[2]})")
    differing = [made[0]] + made[2:]
    for index, (what, _, package, _) in enumerate(differing):
        for other, _, other_package, _ in differing[index + 1:]:
            if package == other_package:
                fail(f"the MSIs of the inputs {what} and {other} differ in their files but share the package code "
                     f"{package}: Windows Installer would take one for the other")
    print(f"codes: the same inputs give the same MSI; {len(differing)} sets of files of version "
          f"{options.version}, {len(differing)} package codes")


def check_refused(options):
    version = options.version + ".0"
    dll_vendor = run([options.peinfo, options.images[0], "string:CompanyName"]).strip()
    # (the image changed, the change, --vendor given or None for the DLL's, what it is then)
    cases = (("vopxilur.dll", another_version, options.vendor, "version"),
             ("vopxi-find.exe", another_version, options.vendor, "version"),
             ("vopxi-devsim.exe", another_vendor, options.vendor, "vendor"),
             ("vopxilur.dll", another_vendor, options.vendor, "vendor"),
             ("vopxi-find.exe", another_vendor, None, "vendor"))
    for index, (name, change, vendor, what) in enumerate(cases):
        folder = os.path.join(options.work, "refused", str(index))
        inputs = Inputs(folder, options.images, options.docs)
        inputs.edit(name, change)
        found = run([options.peinfo, inputs.path(name), "file-version", "string:CompanyName"]).split("\n")
        output = os.path.join(folder, "vopxilur.msi")
        status, printed = make_msi(options, inputs, output, vendor)
        expected = (f"make-msi: {name} is version {found[0]} by {found[1]!r}, not {version} by "
                    f"{(vendor or dll_vendor)!r}: it belongs to another build")
        case = f"{name} of another {what} ({found[0]} by {found[1]!r}), --vendor {vendor!r}"
        if status == 0 or expected not in printed:
            fail(f"make-msi.py did not refuse {case} saying\n  {expected}\n({status}):\n{printed}")
        if os.path.exists(output):
            fail(f"make-msi.py refused {case}, yet wrote {output}")
        print(f"refused: {case}: {printed.strip()}")


def check_arguments(options):
    """Arguments make-msi.py refuses before it makes anything, each with its message."""
    inputs = Inputs(os.path.join(options.work, "arguments"), options.images, options.docs)
    output = os.path.join(options.work, "arguments", "vopxilur.msi")
    base = [sys.executable, options.msi_script, "--bin", inputs.bin, "--docs", inputs.docs,
            "--peinfo", options.peinfo, "--output", output]
    os.remove(inputs.path("vopxi-find.pdb"))
    cases = (("version 1.1", ["--version", "1.1"], EPOCH, "make-msi: version 1.1 is not major.minor.patch"),
             ("no SOURCE_DATE_EPOCH", ["--version", options.version], None,
              "make-msi: SOURCE_DATE_EPOCH is not set to a time in seconds"),
             ("a URL that is not http", ["--version", options.version, "--url", "ftp://vopxilur.example/"], EPOCH,
              "make-msi: ftp://vopxilur.example/ is not an http or https address"),
             ("a PDB missing", ["--version", options.version], EPOCH,
              f"make-msi: {inputs.path('vopxi-find.pdb')} is missing"))
    for what, arguments, epoch, expected in cases:
        environment = dict(os.environ)
        environment.pop("SOURCE_DATE_EPOCH", None)
        if epoch is not None:
            environment["SOURCE_DATE_EPOCH"] = epoch
        done = subprocess.run(base + arguments, capture_output=True, text=True, env=environment)
        printed = done.stdout + done.stderr
        if done.returncode == 0 or expected not in printed or os.path.exists(output):
            fail(f"make-msi.py did not refuse {what} saying\n  {expected}\n({done.returncode}):\n{printed}")
        print(f"refused: {what}: {printed.strip()}")


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for name in ("msi-script", "peinfo", "docs", "version", "vendor", "work"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("images", nargs=3)
    options = parser.parse_args(arguments)
    if [os.path.basename(image) for image in options.images] != list(IMAGES):
        fail(f"the images must be {', '.join(IMAGES)}")
    shutil.rmtree(options.work, ignore_errors=True)
    os.makedirs(options.work)
    check_codes(options)
    check_refused(options)
    check_arguments(options)
    print("checkMakeMsi: passed")


if __name__ == "__main__":
    main(sys.argv[1:])
