#!/usr/bin/env python3
"""The software of others that the shipped images hold, and what the release says about it.

  third-party.py notices --system windows|linux|kit --version V --output FILE
      THIRD-PARTY-NOTICES.txt of that system's archive (kit: of the Windows conformance kit):
      each part below that its images link or compile in, with the copyright lines and licence
      texts its licence asks to be given, taken from the Debian packages' own copyright files
      on this machine.
  third-party.py sbom --dist DIR --version V --vendor NAME --output FILE
      The release's SBOM (CycloneDX 1.5, JSON): every file of DIR and every file inside its
      zip, tarball and MSI with its SHA-256, every part with the Debian package and version it
      came from, and which shipped image links which part. Times come from SOURCE_DATE_EPOCH.
  third-party.py check --system windows|linux --notices FILE --sbom FILE [--build DIR] IMAGE...
  third-party.py check --system kit --notices FILE --sbom FILE --kit-list BUILD/kit/files.txt
      Reads what each built image really links: on Windows the module list and source files of
      the PDB beside each image (every object, archive and compiled-in header); natively the
      image's link run again with the linker's trace (every object and archive member it takes)
      and the headers each of those objects was compiled from (ninja's dependency log in the
      build folder DIR). Each file outside the project is mapped to its Debian package. Fails
      unless every image links exactly the parts PARTS says, and the notices and the SBOM name
      each of them with its package, version and licence texts. With --system kit, the images
      are those of the conformance kit's list (each .exe and .dll, by its place in the kit).

PARTS is the one table of the software of others. A library that starts being linked fails
the check until it is added there (with its licence texts), so none slips in unnamed.
"""
import argparse
import datetime
import fnmatch
import functools
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import uuid
import zipfile
from dataclasses import dataclass, field
from urllib.parse import quote

import run_program

WINDOWS_IMAGES = ("vopxilur.dll", "vopxi-find.exe", "vopxi-devsim.exe")
TOOLS = ("vopxi-find.exe", "vopxi-devsim.exe")
LINUX_IMAGES = ("libvopxilur.so", "libwinstandin.so", "libvopxi-sim-machine.so", "vopxi-find", "vopxi-sim")


@dataclass(frozen=True)
class Excerpt:
    """Text of a copyright file: `files` names DEP-5 paragraphs by their first Files pattern (each
    with its Copyright and its licence's text); otherwise the lines from the one matching
    `start` to the next matching `end`, both included."""

    files: tuple = ()
    start: str = ""
    end: str = ""


@dataclass(frozen=True)
class Notice:
    title: str
    copyright_file: str
    licence: str  # SPDX expression, or a name where SPDX has none
    excerpts: tuple
    # Upstream source path of a linked file, for the DEP-5 paragraphs that must be in the
    # notices: a function of (path, member); None when the file is not mapped.
    source_of: object = None


@dataclass(frozen=True)
class Part:
    ref: str
    name: str
    package: str
    notice: str
    images: tuple
    how: str  # "linked" (objects, archives) or "compiled in" (headers)
    paths: tuple = ("*",)  # installed paths of the package that belong to this part
    system: str = "windows"
    # Places in the conformance kit (patterns) of images that may hold this part besides
    # `images`; a part with no `images` is in the kit alone, not in the release's archives.
    kit: tuple = ()


# mingw-w64's gdtoa sources (mingw-w64-crt/gdtoa/): the objects of libmingwex.a made from them.
GDTOA = {"arithchk", "dmisc", "dtoa", "g__fmt", "g_dfmt", "g_ffmt", "g_xfmt", "gdtoa", "gethex", "gmisc",
         "hd_init", "hexnan", "misc", "qnan", "smisc", "strdg", "strtodg", "strtodnrp", "strtof", "strtopx",
         "sum", "ulp"}


def mingw_source(path, member):
    """Where a mingw-w64 object comes from in the mingw-w64 sources, as far as its name tells."""
    name = os.path.basename(path)
    if member is None and name.endswith(".o"):  # crt2.o, dllcrt2.o, crtbegin.o, crtend.o
        return "mingw-w64-crt/crt/" + name[:-2] + ".c"
    if member is None:
        return None
    if name == "libwinpthread.a":
        return "mingw-w64-libraries/winpthreads/src/" + re.sub(r"^libwinpthread_la-", "", member)[:-2] + ".c"
    stem = re.sub(r"^lib64_lib[a-z0-9_]+_a-", "", member)[:-2]
    if name == "libmingw32.a":
        return "mingw-w64-crt/crt/" + stem + ".c"
    if stem in GDTOA:
        return "mingw-w64-crt/gdtoa/" + stem + ".c"
    # Otherwise only the file name is known: the paragraphs naming that file in any folder apply.
    return "*/" + stem + ".c"


def header_source(prefix, upstream):
    """An installed header's path in its project's sources (/usr/include/boost/x -> boost/x)."""
    def source(path, member):
        return upstream + path[len(prefix):] if path.startswith(prefix) else None
    return source


GCC_EXCERPTS = (
    Excerpt(start=r"^GCC is Copyright \(C\)", end=r"^Free Software Foundation, Inc\.$"),
    Excerpt(start=r"^The following runtime libraries are licensed under the terms of the$", end=r"^ - libvtv$"),
    Excerpt(start=r"^GCC RUNTIME LIBRARY EXCEPTION$", end=r"^requirements of the license of GCC\.$"),
)
NOTICES = {
    "gcc-mingw": Notice(
        "GCC runtime libraries (libstdc++, libgcc, libssp)", "/usr/share/doc/gcc-mingw-w64-base/copyright",
        "GPL-3.0-or-later WITH GCC-exception-3.1", GCC_EXCERPTS),
    "gcc": Notice(
        "GCC runtime libraries (libstdc++ headers, libgcc start-up objects)", "/usr/share/doc/gcc-12-base/copyright",
        "GPL-3.0-or-later WITH GCC-exception-3.1", GCC_EXCERPTS),
    "mingw-w64": Notice(
        "mingw-w64 runtime (C runtime start-up, libmingw32, libmingwex, Windows import libraries)",
        "/usr/share/doc/mingw-w64-x86-64-dev/copyright", "ZPL-2.1 AND LicenseRef-Lucent AND LicenseRef-David-Gay",
        (Excerpt(files=("*", "mingw-w64-crt/crt/*", "mingw-w64-crt/gdtoa/*", "mingw-w64-crt/gdtoa/qnan.c",
                        "mingw-w64-crt/misc/basename.c")),),
        mingw_source),
    "winpthreads": Notice(
        "winpthreads (mingw-w64's POSIX threads)", "/usr/share/doc/mingw-w64-x86-64-dev/copyright", "MIT",
        (Excerpt(files=("mingw-w64-libraries/winpthreads/*",)),), mingw_source),
    "boost": Notice(
        "Boost (smart pointers, headers only)", "/usr/share/doc/libboost1.74-dev/copyright", "BSL-1.0",
        (Excerpt(files=("*",)),), header_source("/usr/include/boost/", "boost/")),
    "nlohmann-json": Notice(
        "JSON for Modern C++ (nlohmann-json, headers only)", "/usr/share/doc/nlohmann-json3-dev/copyright", "MIT",
        (Excerpt(files=("*", "include/nlohmann/detail/conversions/to_chars.hpp",
                        "include/nlohmann/detail/output/serializer.hpp")),),
        header_source("/usr/include/nlohmann/", "include/nlohmann/")),
    "glibc": Notice(
        "GNU C Library (start-up objects and headers)", "/usr/share/doc/libc6-dev/copyright", "LGPL-2.1-or-later",
        (Excerpt(start=r"^\* Most of the GNU C library is under the following copyright:$",
                 end=r"General Public License can be found in `/usr/share/common-licenses/LGPL-2\.1'\.$"),)),
    "googletest": Notice(
        "GoogleTest (C++ test framework, in the conformance kit's test programs)",
        "/usr/share/doc/googletest/copyright", "BSD-3-Clause", (Excerpt(files=("*",)),),
        header_source("/usr/src/googletest/", "")),
    "linux": Notice(
        "Linux kernel user-space API headers", "/usr/share/doc/linux-libc-dev/copyright",
        "GPL-2.0-only WITH Linux-syscall-note", (Excerpt(files=("*",)),)),
}

# The conformance kit's test programs, probes and fake modules (tests/kit), and its runner.
KIT_PROGRAMS = ("programs/*",)
KIT_TOOLS = ("vopxi-kit.exe",) + KIT_PROGRAMS

PARTS = (
    Part("gcc-win32", "libstdc++ (win32 threads)", "g++-mingw-w64-x86-64-win32", "gcc-mingw",
         ("vopxilur.dll",), "linked", kit=KIT_PROGRAMS),
    Part("gcc-win32-c", "libgcc (win32 threads)", "gcc-mingw-w64-x86-64-win32", "gcc-mingw",
         ("vopxilur.dll",), "linked", kit=KIT_PROGRAMS),
    Part("gcc-posix", "libstdc++ (posix threads)", "g++-mingw-w64-x86-64-posix", "gcc-mingw", TOOLS, "linked",
         kit=KIT_TOOLS),
    Part("gcc-posix-c", "libgcc and libssp (posix threads)", "gcc-mingw-w64-x86-64-posix", "gcc-mingw", TOOLS,
         "linked", kit=KIT_TOOLS),
    Part("winpthreads", "winpthreads", "mingw-w64-x86-64-dev", "winpthreads", TOOLS, "linked",
         paths=("/usr/x86_64-w64-mingw32/lib/libwinpthread*",), kit=KIT_TOOLS),
    Part("mingw-w64", "mingw-w64 runtime", "mingw-w64-x86-64-dev", "mingw-w64", WINDOWS_IMAGES, "linked",
         kit=KIT_TOOLS),
    Part("mingw-w64-headers", "mingw-w64 headers", "mingw-w64-common", "mingw-w64", TOOLS, "compiled in",
         kit=KIT_TOOLS),
    Part("boost-windows", "Boost", "libboost1.74-dev", "boost", ("vopxilur.dll",), "compiled in",
         kit=KIT_PROGRAMS),
    Part("nlohmann-json-windows", "nlohmann-json", "nlohmann-json3-dev", "nlohmann-json", TOOLS, "compiled in",
         kit=KIT_TOOLS),
    # Built by each build from Debian's sources (/usr/src/googletest) into the test programs.
    Part("googletest", "GoogleTest", "googletest", "googletest", (), "linked",
         paths=("/usr/src/googletest/googletest/*",), kit=("programs/*Tests.exe",)),
    Part("libstdc++", "libstdc++ headers", "libstdc++-12-dev", "gcc", LINUX_IMAGES, "compiled in", system="linux"),
    Part("libgcc", "libgcc start-up objects and headers", "libgcc-12-dev", "gcc", LINUX_IMAGES, "linked",
         system="linux"),
    Part("glibc", "GNU C Library", "libc6-dev", "glibc", LINUX_IMAGES, "linked", system="linux"),
    Part("linux", "Linux API headers", "linux-libc-dev", "linux", LINUX_IMAGES, "compiled in", system="linux"),
    Part("boost", "Boost", "libboost1.74-dev", "boost", ("libvopxilur.so",), "compiled in", system="linux"),
    Part("nlohmann-json", "nlohmann-json", "nlohmann-json3-dev", "nlohmann-json",
         ("libvopxi-sim-machine.so", "vopxi-find"), "compiled in", system="linux"),
)


def kit_images(part):
    return part.images + part.kit


def holds(part, name, kit):
    """Whether the table lets the image `name` hold `part`: by file name in the release's
    archives; in the conformance kit, by its place there (programs/x.exe) too."""
    return os.path.basename(name) in part.images or \
        (kit and any(fnmatch.fnmatchcase(name, pattern) for pattern in part.kit))


def fail(message):
    raise SystemExit("third-party: " + message)


def run(command, **options):
    return run_program.run("third-party", command, **options)


# --- Debian's copyright files ---------------------------------------------------------------

@dataclass
class Paragraph:
    files: list = field(default_factory=list)
    copyright: str = ""
    licence: str = ""  # short name
    text: str = ""  # licence text, when the paragraph carries it


def dep5_text(lines):
    """A DEP-5 continuation block as plain text (" ." is an empty line)."""
    return "\n".join("" if line.strip() == "." else line[1:] for line in lines).rstrip()


@functools.lru_cache(maxsize=None)
def dep5(path):
    """The paragraphs of a machine-readable copyright file, in order."""
    paragraphs = []
    for block in re.split(r"\n[ \t]*\n", read(path)):
        fields = {}
        key = None
        for line in block.split("\n"):
            if line[:1] in (" ", "\t") and key:
                fields[key].append(line)
            elif ":" in line:
                key, value = line.split(":", 1)
                fields[key] = [" " + value.strip()] if value.strip() else []
        if "License" not in fields:
            continue
        licence = fields["License"]
        paragraphs.append(Paragraph(
            files=dep5_text(fields.get("Files", [])).split(),
            copyright=dep5_text(fields.get("Copyright", [])),
            licence=licence[0].strip() if licence else "",
            text=dep5_text(licence[1:])))
    return paragraphs


def licence_text(path, paragraph):
    if paragraph.text:
        return paragraph.text
    for each in dep5(path):
        if not each.files and each.licence == paragraph.licence and each.text:
            return each.text
    return ""


def read(path):
    try:
        with open(path, encoding="utf-8") as file:
            return file.read()
    except OSError as error:
        fail(f"cannot read {path} ({error.strerror}): run 'make deps'")


def excerpt_text(path, excerpt):
    if excerpt.files:
        texts = []
        for first in excerpt.files:
            found = [p for p in dep5(path) if p.files[:1] == [first]]
            if len(found) != 1:
                fail(f"{path}: {len(found)} paragraphs for Files: {first}, expected 1")
            paragraph = found[0]
            text = licence_text(path, paragraph)
            if not text and paragraph.licence != "public-domain":
                fail(f"{path}: no text for licence {paragraph.licence}")
            texts.append(f"Files: {' '.join(paragraph.files)}\nCopyright: {paragraph.copyright}\n"
                         f"License: {paragraph.licence}\n{text}".rstrip())
        return "\n\n".join(texts)
    lines = read(path).split("\n")
    starts = [i for i, line in enumerate(lines) if re.search(excerpt.start, line)]
    if len(starts) != 1:
        fail(f"{path}: {len(starts)} lines match {excerpt.start}, expected 1")
    for end in range(starts[0], len(lines)):
        if re.search(excerpt.end, lines[end]):
            return "\n".join(lines[starts[0]:end + 1])
    fail(f"{path}: nothing after {excerpt.start} matches {excerpt.end}")


@functools.lru_cache(maxsize=None)
def dep5_patterns(path):
    """Each paragraph of a copyright file that names files, with its patterns compiled: whole
    paths, and file names alone for the patterns that name one file."""
    compiled = []
    for paragraph in dep5(path):
        if paragraph.files:
            whole = re.compile("|".join(fnmatch.translate(p) for p in paragraph.files))
            names = [os.path.basename(p) for p in paragraph.files if "*" not in os.path.basename(p)]
            compiled.append((paragraph, whole, re.compile("|".join(fnmatch.translate(n) for n in names))
                             if names else None))
    return compiled


@functools.lru_cache(maxsize=None)
def paragraphs_for(copyright_file, source):
    """The paragraphs that apply to an upstream source path; "*/NAME" (folder unknown) matches
    the paragraphs that name a file NAME, and the catch-all ones."""
    found = []
    for paragraph, whole, names in dep5_patterns(copyright_file):
        if source.startswith("*/"):
            if (names is not None and names.match(source[2:])) or "*" in paragraph.files:
                found.append(paragraph)
        elif whole.match(source):
            found.append(paragraph)
    return tuple(found)


def required_paragraphs(notice, path, member):
    """The DEP-5 paragraphs of `notice` that apply to a linked file (its upstream source)."""
    source = notice.source_of(path, member) if notice.source_of is not None else None
    return paragraphs_for(notice.copyright_file, source) if source is not None else ()


@functools.lru_cache(maxsize=None)
def package_version(package):
    return run(["dpkg-query", "-W", "-f=${Version}", package]).strip()


# --- notices ---------------------------------------------------------------------------------

def notices(system, version):
    kit = system == "kit"
    parts = [p for p in PARTS if p.system == ("windows" if kit else system) and (p.images or kit)]
    title = (f"Third-party software in the vopxilur {version} conformance kit (Windows, x64)" if kit else
             f"Third-party software in vopxilur {version} ({'Windows, x64' if system == 'windows' else 'Linux'})")
    out = [title, "=" * len(title), "",
           "vopxilur itself is free software under the MIT licence (LICENSE, beside this file). Its",
           "images also hold the software of others named below: linked into them (objects and",
           "archives) or compiled into them (code of header files). For each, the Debian package it",
           "came from, the images that hold it, and the copyright notices and licence texts as its",
           "licence asks, taken from that package's copyright file.", ""]
    for key in dict.fromkeys(p.notice for p in parts):
        notice = NOTICES[key]
        out += ["-" * 78, notice.title, ""]
        for part in (p for p in parts if p.notice == key):
            out.append(f"  {part.name}, {part.how} from Debian package {part.package} "
                       f"{package_version(part.package)}: {', '.join(kit_images(part) if kit else part.images)}")
        out += ["", f"  Licence: {notice.licence}", f"  From {notice.copyright_file}:", ""]
        out += ["\n\n".join(excerpt_text(notice.copyright_file, e) for e in notice.excerpts), ""]
    return "\n".join(out)


# --- SBOM ------------------------------------------------------------------------------------

def sha256(data):
    return hashlib.sha256(data).hexdigest()


def archive_members(path):
    """(name, bytes) of every regular file inside a zip, tarball or MSI."""
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            return [(i.filename, archive.read(i)) for i in archive.infolist() if not i.is_dir()]
    if path.endswith(".tar.gz"):
        with tarfile.open(path) as archive:
            return [(m.name, archive.extractfile(m).read()) for m in archive.getmembers() if m.isfile()]
    with tempfile.TemporaryDirectory() as folder:
        run(["msiextract", "-C", folder, path])
        members = []
        for root, _, files in os.walk(folder):
            for name in files:
                with open(os.path.join(root, name), "rb") as file:
                    members.append((os.path.relpath(os.path.join(root, name), folder), file.read()))
        return members


KIT_ZIP = "vopxilur-conformance-"


def part_ref(part):
    return "part:" + part.ref


def sbom(dist, version, vendor, epoch, output):
    components = []
    dependencies = {}
    output_name = os.path.basename(output)
    for root, _, files in sorted(os.walk(dist)):
        for name in sorted(files):
            path = os.path.join(root, name)
            relative = os.path.relpath(path, dist)
            if relative in (output_name, "SHA256SUMS"):
                continue
            with open(path, "rb") as file:
                data = file.read()
            component = {"type": "file", "bom-ref": "file:" + relative, "name": relative,
                         "hashes": [{"alg": "SHA-256", "content": sha256(data)}]}
            linked = [part_ref(p) for p in PARTS if holds(p, name, False)]
            if linked:
                dependencies[component["bom-ref"]] = linked
            if name.endswith((".zip", ".tar.gz", ".msi")):
                inner = []
                kit = name.startswith(KIT_ZIP)
                for member, content in sorted(archive_members(path)):
                    ref = f"file:{relative}:{member}"
                    inner.append({"type": "file", "bom-ref": ref, "name": member,
                                  "hashes": [{"alg": "SHA-256", "content": sha256(content)}]})
                    place = member.split("/", 1)[-1] if kit else member
                    linked = [part_ref(p) for p in PARTS if holds(p, place, kit)]
                    if linked:
                        dependencies[ref] = linked
                component["components"] = inner
            components.append(component)
    release = re.search(r"^VERSION_CODENAME=(\w+)$", read("/etc/os-release"), re.MULTILINE)
    distro = f"&distro={release.group(1)}" if release else ""
    for part in PARTS:
        package_version_text = package_version(part.package)
        arch = run(["dpkg-query", "-W", "-f=${Architecture}", part.package]).strip()
        components.append({
            "type": "library", "bom-ref": part_ref(part), "name": part.name, "version": package_version_text,
            "description": f"{NOTICES[part.notice].title}, {part.how} ({part.system})",
            "licenses": [{"expression": NOTICES[part.notice].licence}],
            "purl": f"pkg:deb/debian/{quote(part.package)}@{quote(package_version_text)}?arch={arch}{distro}",
            "properties": [{"name": "debian:package", "value": part.package},
                           {"name": "debian:version", "value": package_version_text}]})
    when = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc)
    document = {
        "bomFormat": "CycloneDX", "specVersion": "1.5", "version": 1,
        "metadata": {
            "timestamp": when.strftime("%Y-%m-%dT%H:%M:%SZ"),
            "tools": {"components": [{"type": "application", "name": "scripts/third-party.py"}]},
            "component": {"type": "application", "bom-ref": "vopxilur", "name": "vopxilur", "version": version,
                          "supplier": {"name": vendor}, "licenses": [{"license": {"id": "MIT"}}]},
            "supplier": {"name": vendor}},
        "components": components,
        "dependencies": [{"ref": ref, "dependsOn": sorted(on)} for ref, on in sorted(dependencies.items())],
    }
    body = json.dumps(document, indent=1, sort_keys=True)
    document["serialNumber"] = "urn:uuid:" + str(uuid.uuid5(uuid.NAMESPACE_URL, "vopxilur sbom " + sha256(body.encode())))
    with open(output, "w", encoding="utf-8") as file:
        file.write(json.dumps(document, indent=1, sort_keys=True) + "\n")


# --- what the images link ----------------------------------------------------------------------

def pdb_inputs(image, project):
    """(path, member) of every object, archive member and source file in the image's PDB."""
    pdb = os.path.splitext(image)[0] + ".pdb"
    pdbutil = next((t for t in ("llvm-pdbutil-14", "llvm-pdbutil") if shutil.which(t)), None)
    if pdbutil is None:
        fail("llvm-pdbutil not found (Debian package llvm-14)")
    inputs = set()
    module = None
    for line in run([pdbutil, "dump", "--modules", pdb]).splitlines():
        found = re.match(r"\s*Mod \d+ \| `(.*)`:", line)
        if found:
            module = found.group(1)
        found = re.match(r"\s*Obj: `(.*)`:", line)
        if found and found.group(1).startswith("/"):
            archive = found.group(1)
            inputs.add((archive, module if module != archive else None))
    for line in run([pdbutil, "dump", "--files", pdb]).splitlines():
        found = re.match(r"\s*- \((?:MD5|SHA1|SHA256|None)[^)]*\) (/\S.*)$", line) or re.match(r"\s+(/\S.*)$", line)
        if found:
            inputs.add((found.group(1).strip(), None))
    # The PDB names the project's files under /vopxilur; the build folder's links to system
    # headers (boost-include, nlohmann-include) are resolved to the files they lead to.
    resolved = set()
    for path, member in inputs:
        if path.startswith("/vopxilur/"):
            path = os.path.realpath(os.path.join(project, path[len("/vopxilur/"):]))
        resolved.add((path, member))
    return resolved


def linux_inputs(image, build):
    """(path, member) of every input the image's link takes, and of the headers its objects
    were compiled from, in the ninja build folder `build`."""
    target = os.path.relpath(image, build)
    command = run(["ninja", "-C", build, "-t", "commands", target]).strip().splitlines()[-1]
    with tempfile.TemporaryDirectory() as folder:
        traced = command.replace(f" -o {target} ", f" -o {folder}/image -Wl,-t,-t ")
        if traced == command:
            fail(f"no '-o {target}' in the link of {target}: {command}")
        trace = run(["sh", "-c", traced], cwd=build)
    inputs = set()
    objects = []
    for line in trace.splitlines():
        member = re.match(r"^\((.+)\)(.+)$", line)
        if member:
            inputs.add((os.path.normpath(os.path.join(build, member.group(1))), member.group(2)))
            objects.append((member.group(1), member.group(2)))
        elif line.endswith(".o"):
            inputs.add((os.path.normpath(os.path.join(build, line)), None))
            objects.append((line, None))
    # Headers: from ninja's log, for each object of the project that the link took.
    for path, member in objects:
        if path.startswith("/"):
            continue
        if member is not None:
            sources = [p for p in run(["ninja", "-C", build, "-t", "query", path]).split()
                       if p.endswith("/" + member)]
        else:
            sources = [path]
        for each in sources:
            for line in run(["ninja", "-C", build, "-t", "deps", each]).splitlines()[1:]:
                if line.strip():
                    inputs.add((os.path.normpath(os.path.join(build, line.strip())), None))
    return inputs


def packages_of(paths):
    """The Debian package of each path (absent when no package holds it)."""
    candidates = {}
    for path in paths:
        for each in (path, os.path.realpath(path)):
            candidates.setdefault(each, path)
            # With /lib merged into /usr/lib, a package may name either spelling.
            if each.startswith("/lib"):
                candidates.setdefault("/usr" + each, path)
            elif each.startswith("/usr/lib/"):
                candidates.setdefault(each[len("/usr"):], path)
    done = subprocess.run(["dpkg-query", "-S"] + sorted(candidates), capture_output=True, text=True)
    owners = {}
    for line in done.stdout.splitlines():
        # "package[:arch][, package...]: path"
        packages, _, found = line.partition(": ")
        if found in candidates:
            owners.setdefault(candidates[found], packages.split(", ")[0].split(":")[0])
    return owners


def linked_parts(system, inputs, project):
    """{part: [(path, member)]} for the image's inputs, and the inputs of no part."""
    foreign = [(path, member) for path, member in inputs
               if not os.path.realpath(path).startswith(os.path.realpath(project) + os.sep)]
    owners = packages_of({path for path, _ in foreign})
    parts = {}
    unknown = []
    for path, member in sorted(foreign):
        if path.endswith(".so") or ".so." in os.path.basename(path):
            continue  # a shared system library: loaded at run time, not shipped
        package = owners.get(path)
        part = next((p for p in PARTS if p.system == system and p.package == package
                     and any(fnmatch.fnmatchcase(path, pattern) for pattern in p.paths)), None)
        if part is None:
            unknown.append(f"{path}{'(' + member + ')' if member else ''} from "
                           f"{'Debian package ' + package if package else 'no Debian package'}")
        else:
            parts.setdefault(part, []).append((path, member))
    return parts, unknown


def normalised(text):
    return " ".join(text.split())


def kit_list(path):
    """(place, file) of each image of the conformance kit's list (BUILD/kit/files.txt)."""
    images = []
    for line in read(path).splitlines():
        place, _, file = line.partition("\t")
        if place.endswith((".exe", ".dll")):
            images.append((place, file))
    if not images:
        fail(f"{path} names no image")
    return images


def check(system, images, notices_path, sbom_path, build, project):
    """`images`: (name, file) of each image, its name the file name, or its place in the kit."""
    kit = system == "kit"
    system = "windows" if kit else system
    notices_text = normalised(read(notices_path))
    document = json.loads(read(sbom_path))
    by_ref = {}

    def walk(components):
        for component in components:
            by_ref[component["bom-ref"]] = component
            walk(component.get("components", []))
    walk(document["components"])
    depends = {d["ref"]: set(d["dependsOn"]) for d in document["dependencies"]}
    image_refs = {}
    for ref, component in by_ref.items():
        if component["type"] == "file":
            if not kit:
                image_refs.setdefault(os.path.basename(component["name"]), []).append(ref)
            elif ref.startswith("file:" + KIT_ZIP) and "/" in component["name"]:
                image_refs.setdefault(component["name"].split("/", 1)[1], []).append(ref)

    problems = []
    for name, image in images:
        inputs = pdb_inputs(image, project) if system == "windows" else linux_inputs(image, build)
        parts, unknown = linked_parts(system, inputs, project)
        for each in unknown:
            problems.append(f"{name} links {each}, which no part of scripts/third-party.py names")
        allowed = {p for p in PARTS if p.system == system and holds(p, name, kit)}
        # A kit image that a pattern names may hold the part; one named by its file must.
        expected = {p for p in allowed if os.path.basename(name) in p.images or name in p.kit}
        for part in sorted(expected - set(parts), key=lambda p: p.ref):
            problems.append(f"{name}: the table says it holds {part.name} ({part.package}), but it does not")
        for part, files in sorted(parts.items(), key=lambda item: item[0].ref):
            if part not in allowed:
                problems.append(f"{name} holds {part.name} ({part.package}; e.g. {files[0][0]}), "
                                f"which the table does not list for it")
            notice = NOTICES[part.notice]
            heading = f"{part.name}, {part.how} from Debian package {part.package} {package_version(part.package)}:"
            if kit:
                # The part's line names the kit's images as the table does.
                heading += " " + ", ".join(kit_images(part))
            if normalised(heading) not in notices_text or (not kit and name not in notices_text):
                problems.append(f"{name}: the notices do not name {part.name} from {part.package} "
                                f"{package_version(part.package)}")
            # Every excerpt of the part's licence is given: line ranges too (GCC's list of runtime
            # libraries and its exception), which no linked file's paragraph asks for.
            for excerpt in notice.excerpts:
                text = excerpt_text(notice.copyright_file, excerpt)
                if normalised(text) not in notices_text:
                    problems.append(f"{name}: the notices do not give {part.name}'s licence text from "
                                    f"{notice.copyright_file} that begins {text.splitlines()[0]!r}")
            for path, member in files:
                for paragraph in required_paragraphs(notice, path, member):
                    text = licence_text(notice.copyright_file, paragraph)
                    for needed in (paragraph.copyright, text):
                        if needed and normalised(needed) not in notices_text:
                            problems.append(f"{name}: {path}{'(' + member + ')' if member else ''} is under "
                                            f"{paragraph.licence} ({normalised(paragraph.copyright)}), which the notices do "
                                            f"not give")
                            break
            component = by_ref.get(part_ref(part))
            properties = {p["name"]: p["value"] for p in (component or {}).get("properties", [])}
            if properties.get("debian:package") != part.package or \
                    properties.get("debian:version") != package_version(part.package):
                problems.append(f"{name}: the SBOM does not name {part.name} as Debian package {part.package} "
                                f"{package_version(part.package)}")
            refs = image_refs.get(name, [])
            if not refs or not all(part_ref(part) in depends.get(ref, set()) for ref in refs):
                problems.append(f"{name}: the SBOM does not say that {name} holds {part.name}")
        print(f"{name}: {', '.join(sorted(f'{p.name} ({p.package})' for p in parts))}")
    for problem in dict.fromkeys(problems):
        print("third-party: " + problem, file=sys.stderr)
    if problems:
        raise SystemExit(1)


def main(arguments):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    made = commands.add_parser("notices")
    made.add_argument("--system", choices=("windows", "linux", "kit"), required=True)
    made.add_argument("--version", required=True)
    made.add_argument("--output", required=True)
    bom = commands.add_parser("sbom")
    bom.add_argument("--dist", required=True)
    bom.add_argument("--version", required=True)
    bom.add_argument("--vendor", required=True)
    bom.add_argument("--output", required=True)
    checked = commands.add_parser("check")
    checked.add_argument("--system", choices=("windows", "linux", "kit"), required=True)
    checked.add_argument("--notices", required=True)
    checked.add_argument("--sbom", required=True)
    checked.add_argument("--build")
    checked.add_argument("--source", help="the project folder (default: the one holding this script)")
    checked.add_argument("--kit-list", help="with --system kit: BUILD/kit/files.txt, whose images are checked")
    checked.add_argument("images", nargs="*")
    options = parser.parse_args(arguments)
    project = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
    if getattr(options, "source", None):
        project = os.path.realpath(options.source)
    if options.command == "notices":
        text = notices(options.system, options.version)
        with open(options.output, "w", encoding="utf-8") as file:
            file.write(text)
    elif options.command == "sbom":
        epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
        if not epoch.isdigit():
            fail("SOURCE_DATE_EPOCH is not set to a time in seconds")
        sbom(options.dist, options.version, options.vendor, int(epoch), options.output)
    else:
        if options.system == "linux" and not options.build:
            fail("check --system linux needs --build (the ninja build folder of the images)")
        if (options.system == "kit") != bool(options.kit_list) or (options.system == "kit") == bool(options.images):
            fail("check takes images, or with --system kit only --kit-list")
        images = kit_list(options.kit_list) if options.kit_list else \
            [(os.path.basename(image), image) for image in options.images]
        check(options.system, images, options.notices, options.sbom, options.build, project)


if __name__ == "__main__":
    main(sys.argv[1:])
