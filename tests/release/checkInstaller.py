#!/usr/bin/env python3
"""The MSI as Windows Installer reads it, and as a customer and a support engineer meet it.

Made here: the installer of this build, and that of a newer build (these sources with the patch
version one higher, built by this test for another vendor, with a project URL).

Tables (msiinfo export), for what Wine's msiexec does not enforce: each image's File row has
the Version and Language of its version resource and no hash row, each PDB is its image's
companion file; only LICENSE and THIRD-PARTY-NOTICES.txt have hash rows; Tools is a child of
Module, which cannot be absent, and an installer that does not bring a child's parent refuses
Tools without Module; the uninstall entry's properties; the vendor everywhere; the downgrade
message.

In a fresh Wine prefix (drive C: and the module's key and uninstall entry compared as a whole
after each step):
  ADDLOCAL=Tools alone: refused, nothing changed;
  the Module feature alone: the DLL, its PDB and the documents, and removed again;
  this build: every file in Program Files\\Vopxi\\vopxilur, HKLM\\SOFTWARE\\Vopxi\\vopxilur, one
  uninstall entry (publisher, install location, no Modify); the installed tools name their
  versions, load the DLL beside them and find the example chassis; removing Module while Tools
  stays is refused;
  the newer build over it: its files, one uninstall entry, the other vendor and its links;
  this build again: refused (1603), nothing changed;
  the newer build uninstalled: drive C: and the registry as in the fresh prefix;
  this build in a folder three levels below folders that did not exist, the newer build over it
  (it finds the folder), and uninstalled: nothing left, not even the folders above.
"""
import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import run_program  # noqa: E402

OTHER_VENDOR = 'Example Instruments & Sons "EI"'
OTHER_URL = "https://vopxilur.example/support"
UNINSTALL_KEY = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
MODULE_KEY = "HKLM\\SOFTWARE\\Vopxi\\vopxilur"
DOCUMENTS = ("LICENSE", "THIRD-PARTY-NOTICES.txt")
MODULE_FILES = ("vopxilur.dll", "vopxilur.pdb") + DOCUMENTS
ALL_FILES = MODULE_FILES + ("vopxi-find.exe", "vopxi-find.pdb", "vopxi-devsim.exe", "vopxi-devsim.pdb")
IMAGES = ("vopxilur.dll", "vopxi-find.exe", "vopxi-devsim.exe")
DEFAULT_FOLDER = "C:\\Program Files\\Vopxi\\vopxilur\\"
CUSTOM_FOLDER = "C:\\Bench Tools\\PXI\\Finder\\vopxilur\\"


def fail(message):
    print("checkInstaller: " + message, file=sys.stderr)
    raise SystemExit(1)


def run(command, **options):
    return run_program.run("checkInstaller", command, **options)


def sha256(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def version_resource(peinfo, path):
    """(FileVersion, language, CompanyName) of an image, from the project's PE reader."""
    fields = run([peinfo, path, "file-version", "language", "string:CompanyName"]).split("\n")
    return fields[0], fields[1].split()[0], fields[2]


class Installer:
    def __init__(self, folder, images, docs, version, options, url=None):
        """Makes `folder`/vopxilur.msi of the images (PDBs beside them) and the documents."""
        self.folder = folder
        self.files = os.path.join(folder, "files")
        self.version = version
        self.peinfo = options.peinfo
        os.makedirs(self.files)
        for image in images:
            shutil.copy(image, self.files)
            shutil.copy(os.path.splitext(image)[0] + ".pdb", self.files)
        for name in DOCUMENTS:
            shutil.copy(os.path.join(docs, name), self.files)
        self.msi = os.path.join(folder, "vopxilur.msi")
        command = [options.msi_script, "--bin", self.files, "--docs", self.files, "--version", version,
                   "--peinfo", options.peinfo, "--output", self.msi, "--url", url or ""]
        made = run(command, env=dict(os.environ, SOURCE_DATE_EPOCH="1766448000"))
        self.code = re.search(r"product code (\{[0-9A-F-]+\})", made).group(1)
        self.windows_path = "Z:" + self.msi.replace("/", "\\")

    def table(self, name):
        """The rows of a table as dictionaries of its columns."""
        lines = run(["msiinfo", "export", self.msi, name]).split("\n")
        columns = lines[0].split("\t")
        return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]

    def hashes(self, names):
        return {name: sha256(os.path.join(self.files, name)) for name in names}


def check_tables(installer, vendor, url):
    problems = []
    files = {row["File"]: row for row in installer.table("File")}
    for image in IMAGES:
        version, language, company = version_resource(installer.peinfo, os.path.join(installer.files, image))
        key = image.replace("-", "_")
        pdb = os.path.splitext(key)[0] + ".pdb"
        row = files.get(key, {})
        if (row.get("Version"), row.get("Language")) != (version, language) or not version:
            problems.append(f"File row {key}: Version {row.get('Version')!r}, Language {row.get('Language')!r}; "
                            f"its version resource says {version!r}, {language!r}")
        if files.get(pdb, {}).get("Version") != key:
            problems.append(f"File row {pdb} is not the companion file of {key}: {files.get(pdb)}")
        if company != vendor:
            problems.append(f"{image}'s CompanyName is {company!r}, not {vendor!r}")
    for name in DOCUMENTS:
        row = files.get(name.replace("-", "_"), {})
        if row.get("FileName") != name or row.get("Version"):
            problems.append(f"no unversioned File row for {name}: {row}")
    hashed = sorted(row["File_"] for row in installer.table("MsiFileHash"))
    if hashed != sorted(name.replace("-", "_") for name in DOCUMENTS):
        problems.append(f"MsiFileHash rows for {hashed}: only the unversioned documents may have them")

    features = {row["Feature"]: row for row in installer.table("Feature")}
    if features.get("Tools", {}).get("Feature_Parent") != "Module":
        problems.append(f"Tools is not a child of Module: {features}")
    if not int(features.get("Module", {}).get("Attributes", "0")) & 16:
        problems.append("Module can be made absent (no msidbFeatureAttributesUIDisallowAbsent)")

    sequence = {row["Action"]: row for row in installer.table("InstallExecuteSequence")}
    actions = {row["Action"]: row for row in installer.table("CustomAction")}
    after_costing = range(int(sequence["CostFinalize"]["Sequence"]) + 1, int(sequence["InstallValidate"]["Sequence"]))
    expected_actions = {"ToolsNeedModule": "19", "ToolsNeedModuleLogged": "51", "SetInstallLocation": "51",
                        "SetInstallParent1": "35",
                        "SetInstallParent2": "35", "SetInstallParent3": "35"}
    for action, kind in expected_actions.items():
        if actions.get(action, {}).get("Type") != kind or int(sequence.get(action, {}).get("Sequence", 0)) not in after_costing:
            problems.append(f"{action} is not a type {kind} action between CostFinalize and InstallValidate")
    condition = sequence.get("ToolsNeedModule", {}).get("Condition", "")
    if "&Tools=3" not in condition or "&Module=3" not in condition:
        problems.append(f"ToolsNeedModule's condition does not look at both features: {condition!r}")
    logged = actions.get("ToolsNeedModuleLogged", {})
    if (logged.get("Source"), logged.get("Target")) != ("VOPXILUR_REFUSED", actions.get("ToolsNeedModule", {}).get("Target")) \
            or sequence.get("ToolsNeedModuleLogged", {}).get("Condition") != condition:
        problems.append(f"ToolsNeedModuleLogged does not set VOPXILUR_REFUSED to the refusal's text on its condition: {logged}")

    properties = {row["Property"]: row["Value"] for row in installer.table("Property")}
    wanted = {"Manufacturer": vendor, "ARPNOMODIFY": "1", "ARPHELPLINK": url or None, "ARPURLINFOABOUT": url or None}
    for name, value in wanted.items():
        if properties.get(name) != value:
            problems.append(f"property {name} is {properties.get(name)!r}, not {value!r}")
    author = re.search(r"^Author: (.*)$", run(["msiinfo", "suminfo", installer.msi]), re.MULTILINE)
    if author is None or author.group(1) != vendor:
        problems.append(f"the summary's author is not {vendor!r}")
    conditions = " ".join(row["Description"] for row in installer.table("LaunchCondition"))
    if "A newer version of vopxilur is already installed" not in conditions:
        problems.append(f"the downgrade message is not among the launch conditions: {conditions}")
    if problems:
        fail(f"{installer.msi}:\n  " + "\n  ".join(problems))
    print(f"{installer.msi}: tables as Windows Installer needs them (vendor {vendor!r}, link {url!r})")


def newer_build(options, version):
    """These sources as the next patch version, for another vendor with a project URL."""
    major_minor, patch = version.rsplit(".", 1)
    newer = f"{major_minor}.{int(patch) + 1}"
    copy = os.path.join(options.work, "newer-source")
    shutil.copytree(options.source, copy, ignore=shutil.ignore_patterns("build", ".git"))
    top = os.path.join(copy, "CMakeLists.txt")
    with open(top, encoding="utf-8") as file:
        text = file.read()
    changed = text.replace(f"project(vopxilur VERSION {version} ", f"project(vopxilur VERSION {newer} ", 1)
    if changed == text:
        fail(f"no project(vopxilur VERSION {version} ...) in {options.source}/CMakeLists.txt")
    with open(top, "w", encoding="utf-8") as file:
        file.write(changed)
    build = os.path.join(copy, "build")
    run([options.cmake, "-S", copy, "-B", build, "-G", options.generator,
         f"-DCMAKE_TOOLCHAIN_FILE={copy}/cmake/mingw-w64-x86_64.cmake", "-DCMAKE_BUILD_TYPE=Release",
         "-DCMAKE_C_FLAGS_RELEASE=-O2 -g -DNDEBUG", "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -g -DNDEBUG",
         "-DVOPXILUR_BUILD_TESTS=OFF", f"-DVOPXILUR_VENDOR={OTHER_VENDOR}", f"-DVOPXILUR_PROJECT_URL={OTHER_URL}"])
    # As many jobs as the caller gives the builds (make test's JOBS), else two: the machine is
    # running the other tests as well.
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")
    run([options.cmake, "--build", build, "--parallel", jobs if jobs.isdigit() else "2", "--target",
         "vopxilur", "vopxi-find", "vopxi-devsim", "vopxilur_third_party_notices"])
    images = [os.path.join(build, os.path.relpath(image, options.build_dir)) for image in options.images]
    with open(os.path.join(build, "CPackConfig.cmake"), encoding="utf-8") as file:
        if f'set(CPACK_PACKAGE_VENDOR "{OTHER_VENDOR}")' not in file.read().replace('\\"', '"'):
            fail(f"the newer build's archives do not name the vendor {OTHER_VENDOR!r} (CPACK_PACKAGE_VENDOR)")
    return newer, images, os.path.join(build, "shipped")


class Prefix:
    """A Wine prefix and what an installation leaves in it."""

    def __init__(self, options):
        self.options = options
        self.drive = os.path.join(options.prefix, "drive_c")
        self.fresh = None

    def wine(self, *arguments):
        """Exit status, standard output and standard error of a program in the prefix. Its output
        goes to files: Wine's system programs would keep a pipe open after the program exits."""
        out = os.path.join(self.options.work, "wine.out")
        with open(out, "w") as stdout, open(out + ".err", "w") as stderr:
            status = subprocess.run([self.options.wine, self.options.prefix] + list(arguments),
                                    stdout=stdout, stderr=stderr).returncode
        texts = []
        for name in (out, out + ".err"):
            with open(name, encoding="utf-8", errors="replace") as file:
                texts.append(file.read().replace("\r\n", "\n"))
        return status, texts[0], texts[1]

    def msiexec(self, *arguments):
        """Exit status and a description of what msiexec printed."""
        status, out, err = self.wine("msiexec", *arguments, "/qn")
        return status, f"standard output {out!r}, standard error {err!r}"

    def install(self, what, *arguments):
        """Runs msiexec with a log of its own, whose end a failure shows (msiexec /qn prints nothing)."""
        log = os.path.join(self.options.work, "msiexec.log")
        if os.path.exists(log):
            os.remove(log)
        status, printed = self.msiexec(*arguments, "/l*v", "Z:" + log.replace("/", "\\"))
        if status != 0:
            ending = ""
            if os.path.exists(log):
                with open(log, encoding="utf-8", errors="replace") as file:
                    ending = "".join(file.read().replace("\0", "").splitlines(keepends=True)[-25:])
            fail(f"msiexec {' '.join(arguments)} failed ({status}): {what}; {printed}; the end of its log:\n{ending}")

    def refused(self, what, *arguments):
        before = self.state()
        status, printed = self.msiexec(*arguments)
        # Wine's exit status is the low byte of ERROR_INSTALL_FAILURE (1603).
        if status not in (1603, 67):
            fail(f"{what}: msiexec {' '.join(arguments)} gave {status}, not 1603; {printed}")
        self.expect(f"{what} (refused, {status})", before)

    def values(self, key):
        """{subkey: {value: data}} below a key, as reg prints them; {} when there is none. Any
        other failure of reg stops the test: a key is missing only when reg says so."""
        status, text, err = self.wine("reg", "query", key, "/s")
        if status != 0 and (status != 1 or err or text.strip() != "reg: Unable to find the specified registry key"):
            fail(f"reg query {key} /s gave {status}: standard output {text!r}, standard error {err!r}")
        # The key itself counts, also when it is empty.
        found = {key.replace("HKLM\\", "HKEY_LOCAL_MACHINE\\"): {}} if status == 0 else {}
        current = None
        for line in text.split("\n") if status == 0 else []:
            if line.startswith("HKEY_"):
                current = found.setdefault(line, {})
            else:
                value = re.match(r"^    (\S+)    (REG_\w+)    (.*)$", line)
                if value and current is not None:
                    current[value.group(1)] = value.group(3)
        return found

    def state(self):
        """Every file and folder of drive C: outside windows\\ and users\\ (files with their
        hashes), the vendor's registry key, and the uninstall entries named vopxilur."""
        files = {}
        for root, folders, names in os.walk(self.drive):
            if root == self.drive:
                folders[:] = [f for f in folders if f not in ("windows", "users")]
            for folder in folders:
                files[os.path.relpath(os.path.join(root, folder), self.drive)] = "folder"
            for name in names:
                path = os.path.join(root, name)
                files[os.path.relpath(path, self.drive)] = sha256(path) if os.path.isfile(path) else "link"
        entries = {key.rsplit("\\", 1)[1]: values for key, values in self.values(UNINSTALL_KEY).items()
                   if values.get("DisplayName") == "vopxilur"}
        return {"files": files, "keys": self.values("HKLM\\SOFTWARE\\Vopxi"), "entries": entries}

    def expect(self, what, expected):
        now = self.state()
        if now != expected:
            lines = []
            for part in ("files", "keys", "entries"):
                for key in sorted(set(now[part]) | set(expected[part])):
                    if now[part].get(key) != expected[part].get(key):
                        lines.append(f"{part} {key}: {now[part].get(key)!r}, expected {expected[part].get(key)!r}")
            fail(f"{what}: the prefix differs from what is expected:\n  " + "\n  ".join(lines))
        print(f"{what}: as expected")

    def installed(self, installer, names, folder, vendor, url):
        """The fresh prefix's state with `names` of the installer installed in `folder`."""
        state = {part: dict(values) for part, values in self.fresh.items()}
        relative = folder[len("C:\\"):].rstrip("\\").split("\\")
        for depth in range(1, len(relative) + 1):
            state["files"].setdefault(os.path.join(*relative[:depth]), "folder")
        for name, digest in installer.hashes(names).items():
            state["files"][os.path.join(*relative, name)] = digest
        state["keys"] = {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Vopxi": {},
                         "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vopxi\\vopxilur": {"InstallDir": folder,
                                                                            "Version": installer.version}}
        entry = {"DisplayName": "vopxilur", "DisplayVersion": installer.version, "Publisher": vendor,
                 "InstallLocation": folder, "NoModify": "0x1", "HelpLink": url or "", "URLInfoAbout": url or ""}
        now = self.state()["entries"].get(installer.code, {})
        state["entries"] = {installer.code: dict(now, **entry)}
        return state


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for name in ("build-dir", "source", "version", "vendor", "work", "prefix", "wine", "msi-script", "peinfo", "generator",
                 "machine", "table", "load-and-find", "docs", "cmake"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("images", nargs=3)
    options = parser.parse_args(arguments)
    shutil.rmtree(options.work, ignore_errors=True)
    os.makedirs(options.work)
    # The prefix of the last run, with the server that may still hold it, goes first.
    run([options.wine, options.prefix, "--remove"])

    this = Installer(os.path.join(options.work, "this"), options.images, options.docs, options.version, options)
    check_tables(this, options.vendor, "")
    newer_version, newer_images, newer_docs = newer_build(options, options.version)
    newer = Installer(os.path.join(options.work, "newer"), newer_images, newer_docs, newer_version, options,
                      url=OTHER_URL)
    check_tables(newer, OTHER_VENDOR, OTHER_URL)

    prefix = Prefix(options)
    status, out, err = prefix.wine("cmd", "/c", "exit")
    if status != 0:
        fail(f"no Wine prefix {options.prefix} ({status}):\n{out}{err}")
    prefix.fresh = prefix.state()
    fresh = prefix.fresh

    # With /qn nothing shows: the refusal's text is in the log.
    log = os.path.join(options.work, "refused.log")
    prefix.refused("ADDLOCAL=Tools", "/i", this.windows_path, "ADDLOCAL=Tools", "/l*v", "Z:" + log.replace("/", "\\"))
    with open(log, encoding="utf-8", errors="replace") as file:
        text = file.read().replace("\0", "")
    said = "Property(S): VOPXILUR_REFUSED = The Tools feature needs the Module feature: install both (ADDLOCAL=Module,Tools)."
    if said not in text:
        fail(f"the log of the refused ADDLOCAL=Tools ({log}) does not hold {said!r}")
    print(f"ADDLOCAL=Tools: the log says {said!r}")
    prefix.install("the Module feature alone", "/i", this.windows_path, "ADDLOCAL=Module")
    prefix.expect(f"{options.version}, the Module feature alone",
                  prefix.installed(this, MODULE_FILES, DEFAULT_FOLDER, options.vendor, ""))
    prefix.install("uninstall", "/x", this.windows_path)
    prefix.expect(f"{options.version} (the Module feature) uninstalled", fresh)

    prefix.install("install", "/i", this.windows_path)
    prefix.expect(f"{options.version} installed", prefix.installed(this, ALL_FILES, DEFAULT_FOLDER, options.vendor, ""))
    for tool in ("vopxi-find", "vopxi-devsim"):
        status, out, err = prefix.wine(DEFAULT_FOLDER + tool + ".exe", "--version")
        expected = f"{tool} {options.version}\nmodule {DEFAULT_FOLDER}vopxilur.dll: version {options.version}.0\n"
        if status != 0 or out.lower() != expected.lower():
            fail(f"the installed {tool} --version gave {status}:\n{out}{err}expected\n{expected}")
    run([options.cmake, f"-DEMULATOR={options.wine}|{options.prefix}", f"-DDEVSIM={DEFAULT_FOLDER}vopxi-devsim.exe",
         f"-DFIND={DEFAULT_FOLDER}vopxi-find.exe", f"-DMACHINE={options.machine}", f"-DTABLE={options.table}",
         "-P", options.load_and_find])
    print(f"the tools in {DEFAULT_FOLDER} name their versions and find the example chassis through the DLL there")
    prefix.refused("REMOVE=Module with the tools kept", "/i", this.windows_path, "REMOVE=Module")

    prefix.install("the newer build over this one", "/i", newer.windows_path)
    upgraded = prefix.installed(newer, ALL_FILES, DEFAULT_FOLDER, OTHER_VENDOR, OTHER_URL)
    prefix.expect(f"{newer_version} installed over {options.version}", upgraded)
    prefix.refused(f"{options.version} over {newer_version}", "/i", this.windows_path)
    prefix.install("uninstall", "/x", newer.windows_path)
    prefix.expect(f"{newer_version} uninstalled", fresh)

    prefix.install("a folder of its own", "/i", this.windows_path, "INSTALLDIR=" + CUSTOM_FOLDER)
    prefix.expect(f"{options.version} in {CUSTOM_FOLDER}",
                  prefix.installed(this, ALL_FILES, CUSTOM_FOLDER, options.vendor, ""))
    prefix.install("the newer build over it", "/i", newer.windows_path)
    prefix.expect(f"{newer_version} over it, in the same folder",
                  prefix.installed(newer, ALL_FILES, CUSTOM_FOLDER, OTHER_VENDOR, OTHER_URL))
    prefix.install("uninstall", "/x", newer.windows_path)
    prefix.expect(f"{newer_version} in {CUSTOM_FOLDER} uninstalled", fresh)


if __name__ == "__main__":
    main(sys.argv[1:])
