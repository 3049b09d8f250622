#!/usr/bin/env python3
"""Makes the Windows installer of vopxilur from an installed tree.

Usage: make-msi.py --bin DIR --docs DIR --version MAJOR.MINOR.PATCH --peinfo PROGRAM --output FILE
                   [--vendor NAME] [--url URL]
  --bin     the folder holding vopxilur.dll, vopxi-find.exe, vopxi-devsim.exe and their PDBs
  --docs    the folder holding LICENSE and THIRD-PARTY-NOTICES.txt
  --peinfo  vopxi-peinfo, the PE reader that the Windows build makes for the build machine
  --vendor  the publisher, which every image's CompanyName must name (default: the DLL's)
  --url     the project's web page, for the uninstall entry's help and about links
SOURCE_DATE_EPOCH must be set. The same inputs give the same bytes: the codes are name-based
UUIDs (the product code from the version; the package code from the version, the vendor, the
link and the files' content), and the summary's and the cabinet's times are SOURCE_DATE_EPOCH
(faketime for wixl and msibuild, touch for the files). The installer's source is
installer/vopxilur.wxs.in, made into a package by wixl; msibuild then adds what wixl cannot
write (the statements below). Prints the product and package codes.
"""
import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import uuid
from xml.sax.saxutils import escape

import run_program

# Every version of vopxilur has this upgrade code; every other code is made from the namespace.
UPGRADE_CODE = "{BB8AC5E8-F537-4257-9584-9C03E3BFF18D}"
NAMESPACE = uuid.UUID("56ff23da-cf13-4f40-af56-a0e5f5635e37")
IMAGES = ("vopxilur.dll", "vopxi-find.exe", "vopxi-devsim.exe")
DOCUMENTS = ("LICENSE", "THIRD-PARTY-NOTICES.txt")
COMPONENTS = ("Module", "Documents", "ModuleKey", "FindTool", "DevsimTool")
# Levels of folders above INSTALLDIR that an uninstall removes once they are empty.
PARENT_LEVELS = 3


def fail(message):
    raise SystemExit("make-msi: " + message)


def run(command, **options):
    return run_program.run("make-msi", command, **options)


def code(name):
    return "{" + str(uuid.uuid5(NAMESPACE, name)).upper() + "}"


def key(name):
    """A file's key in the File table."""
    return name.replace("-", "_")


def pdb_of(image):
    return os.path.splitext(image)[0] + ".pdb"


def version_resource(peinfo, path):
    """(FileVersion, language of the first translation, CompanyName) of an image."""
    done = subprocess.run([peinfo, path, "file-version", "language", "string:CompanyName"],
                          capture_output=True, text=True)
    fields = done.stdout.split("\n")
    if done.returncode != 0 or len(fields) < 3:
        fail(f"{os.path.basename(path)} has no version resource: {done.stderr.strip()}")
    # The code page after the language is not the File table's.
    return fields[0], fields[1].split()[0], fields[2]


def statements(versions):
    """What wixl leaves out, as msibuild statements (one hash row deleted by each statement: a
    DELETE with OR removes the wrong rows)."""
    sql = []
    # Each image's File row takes Version and Language from its version resource, so that
    # Windows Installer's rules for versioned files hold (no older or equal copy replaces a
    # newer one on a repair or an install over it), and loses its hash row, which only
    # unversioned files have. Each PDB is a companion file of its image (its Version column
    # names the image's row): installed when, and only when, its image is, and never left
    # behind beside another build's image.
    for image, (version, language, _) in versions.items():
        sql += [f"UPDATE File SET Version='{version}', Language='{language}' WHERE File='{key(image)}'",
                f"DELETE FROM MsiFileHash WHERE File_='{key(image)}'",
                f"UPDATE File SET Version='{key(image)}' WHERE File='{key(pdb_of(image))}'",
                f"DELETE FROM MsiFileHash WHERE File_='{key(pdb_of(image))}'"]
    # Module cannot be absent (wixl drops Absent="disallow": msidbFeatureAttributesUIDisallowAbsent).
    # Tools is its child: Windows Installer installs the parent of a feature it installs, so
    # ADDLOCAL=Tools brings the module. An installer that does not (Wine's) stops after costing
    # with this error (a type 19 action) instead of installing tools that cannot load their
    # module; removing Module while Tools stays is refused the same way. Wine's msiexec shows the
    # error nowhere, not even in the /l*v log: the same text is first set as the property
    # VOPXILUR_REFUSED (a type 51 action), which every log lists at its end.
    refused = "The Tools feature needs the Module feature: install both (ADDLOCAL=Module,Tools)."
    tools_need_module = "(&Tools=3 OR (!Tools=3 AND &Tools<>2)) AND NOT (&Module=3 OR (!Module=3 AND &Module<>2))"
    sql += ["UPDATE Feature SET Attributes=16 WHERE Feature='Module'",
            "INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('ToolsNeedModuleLogged', 51, "
            f"'VOPXILUR_REFUSED', '{refused}')",
            "INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('ToolsNeedModuleLogged', "
            f"'{tools_need_module}', 1001)",
            f"INSERT INTO CustomAction (Action, Type, Target) VALUES ('ToolsNeedModule', 19, '{refused}')",
            "INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('ToolsNeedModule', "
            f"'{tools_need_module}', 1002)"]
    # The folders above the install folder: Windows Installer creates those missing when it
    # creates INSTALLDIR (C:\Tools for INSTALLDIR=C:\Tools\vopxilur; the vendor folder Vopxi by
    # default) and removes INSTALLDIR itself once it is empty. Each is a folder of the Documents
    # component, set from INSTALLDIR after costing (a type 35 action), so that an uninstall
    # removes it once it is empty too; a folder that still holds anything stays. Each is the
    # Directory-table parent of the one below it (the outermost's is TARGETDIR), so that the
    # folders go from the inside out whatever the order of the CreateFolder rows.
    outer = "TARGETDIR"
    for level in range(PARENT_LEVELS, 0, -1):
        folder = f"InstallParent{level}"
        parent = "..\\" * level
        sql += [f"INSERT INTO Directory (Directory, Directory_Parent, DefaultDir) VALUES ('{folder}', '{outer}', '.')",
                f"INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('Set{folder}', 35, '{folder}', "
                f"'[INSTALLDIR]{parent}')",
                f"INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('Set{folder}', "
                f"{1003 + PARENT_LEVELS - level})",
                f"INSERT INTO CreateFolder (Directory_, Component_) VALUES ('{folder}', 'Documents')"]
        outer = folder
    # wixl sequences the folder actions only for a package with CreateFolder rows of its own.
    sql += ["INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveFolders', 3600)",
            "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('CreateFolders', 3700)"]
    return sql


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for name in ("bin", "docs", "version", "peinfo", "output"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--vendor", default="")
    parser.add_argument("--url", default="")
    options = parser.parse_args(arguments)
    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not epoch.isdigit():
        fail("SOURCE_DATE_EPOCH is not set to a time in seconds")
    if not re.fullmatch(r"\d+\.\d+\.\d+", options.version):
        fail(f"version {options.version} is not major.minor.patch")
    if options.url and not re.fullmatch(r"https?://[^\s\"'<>&]+", options.url):
        fail(f"{options.url} is not an http or https address")
    for tool in ("wixl", "msibuild", "msiinfo", "faketime", "touch"):
        if shutil.which(tool) is None:
            fail(f"{tool} not found: run 'make deps'")
    output = os.path.abspath(options.output)
    root = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))

    with tempfile.TemporaryDirectory(dir=os.path.dirname(output)) as work:
        content = ""
        names = [n for image in IMAGES for n in (image, pdb_of(image))] + list(DOCUMENTS)
        for name in names:
            source = os.path.join(options.docs if name in DOCUMENTS else options.bin, name)
            if not os.path.isfile(source):
                fail(f"{source} is missing")
            shutil.copyfile(source, os.path.join(work, name))
            with open(source, "rb") as file:
                content += f" {name}={hashlib.sha256(file.read()).hexdigest()}"
        # The cabinet keeps each file's time.
        run(["touch", "-d", "@" + epoch] + names, cwd=work)

        versions = {image: version_resource(options.peinfo, os.path.join(work, image)) for image in IMAGES}
        vendor = options.vendor or versions["vopxilur.dll"][2]
        for image, (version, _, company) in versions.items():
            if version != options.version + ".0" or company != vendor:
                fail(f"{image} is version {version} by {company!r}, not {options.version}.0 by {vendor!r}: "
                     f"it belongs to another build")

        values = {"PRODUCT_CODE": code("product " + options.version), "VERSION": options.version,
                  "UPGRADE_CODE": UPGRADE_CODE, "VENDOR": escape(vendor, {'"': "&quot;"}),
                  "LINK_PROPERTIES": "" if not options.url else
                  f'    <Property Id="ARPHELPLINK" Value="{options.url}"/>\n'
                  f'    <Property Id="ARPURLINFOABOUT" Value="{options.url}"/>'}
        values.update({"GUID_" + c: code("component " + c) for c in COMPONENTS})
        with open(os.path.join(root, "installer", "vopxilur.wxs.in"), encoding="utf-8") as file:
            source = re.sub(r"@VOPXILUR_MSI_([A-Z_a-z]+)@", lambda m: values[m.group(1)], file.read())
        with open(os.path.join(work, "vopxilur.wxs"), "w", encoding="utf-8") as file:
            file.write(source)

        # wixl and msibuild write the summary's times from the clock: faketime gives them the epoch.
        faketime = ["faketime", "-f", "@" + time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(int(epoch)))]
        environment = dict(os.environ, TZ="UTC")
        made = os.path.join(work, "vopxilur.msi")
        run(faketime + ["wixl", "-a", "x64", "-o", made, "vopxilur.wxs"], cwd=work, env=environment)
        # wixl makes up a random package code; the summary gets the one made here.
        package_code = code(f"package {options.version} {vendor} {options.url}{content}")
        queries = [argument for statement in statements(versions) for argument in ("-q", statement)]
        run(faketime + ["msibuild", made] + queries +
            ["-s", f"vopxilur {options.version}", vendor, "x64;1033", package_code], env=environment)
        # Each file is in the package, each image with its version: msibuild says nothing of an
        # UPDATE that matched no row.
        table = run(["msiinfo", "export", made, "File"])
        for name in names:
            version = re.escape(versions[name][0]) if name in versions else "[^\t]*"
            if not re.search(rf"^{re.escape(key(name))}\t\w+\t{re.escape(name)}\t\d+\t{version}\t", table, re.M):
                fail(f"the package does not hold {name} as it should:\n{table}")
        shutil.move(made, output)
    print(f"{output}: vopxilur {options.version} by {vendor}, product code {values['PRODUCT_CODE']}, "
          f"package code {package_code}")


if __name__ == "__main__":
    main(sys.argv[1:])
