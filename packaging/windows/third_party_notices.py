#!/usr/bin/env python3
"""Writes THIRD-PARTY-NOTICES.txt of the Windows packages.

Every part that ships is named with the version that was built, its licence and where its
source came from, and the licence texts follow. The facts come from where the parts were
made, so the file never drifts from them: Qt and PCRE2 from the notes that scripts/windows-deps
wrote into the prefix when it built them (qt_components.py, the PCRE2 header and licence),
nlohmann-json from its headers in the prefix and the notes written when they were copied there,
the MinGW runtime DLLs from the Debian packages that installed them (dpkg) and their copyright
files.

Usage: third_party_notices.py --version V --licence LICENSE --prefix PREFIX \
           --runtime DLL... --output FILE
"""

import argparse
import json
import os
import re
import subprocess
import sys
import textwrap

RULE = "=" * 78


def fail(message):
    sys.exit("third_party_notices: " + message)


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def debian_package_of(path):
    """The Debian package that installed the file, its version and its source package."""
    real = os.path.realpath(path)
    found = subprocess.run(["dpkg-query", "-S", real], capture_output=True, text=True)
    if found.returncode != 0:
        fail(f"no Debian package installed {real}")
    package = found.stdout.split(":")[0].strip()
    fields = subprocess.run(
        ["dpkg-query", "-W", "-f=${Version}\t${source:Package}\t${source:Version}", package],
        check=True, capture_output=True, text=True).stdout.split("\t")
    return {"package": package, "version": fields[0], "source": fields[1],
            "source_version": fields[2]}


def upstream_version(debian_version):
    version = debian_version.split(":")[-1]
    return version.split("-")[0]


def pcre2_version(prefix):
    header = read_text(os.path.join(prefix, "include", "pcre2.h"))
    major = re.search(r"#define PCRE2_MAJOR\s+(\d+)", header)
    minor = re.search(r"#define PCRE2_MINOR\s+(\d+)", header)
    if not major or not minor:
        fail("pcre2.h names no version")
    return f"{major.group(1)}.{minor.group(1)}"


def json_version(prefix):
    """The version that the nlohmann-json headers in the prefix define."""
    folder = os.path.join(prefix, "include", "nlohmann")
    text = "".join(read_text(os.path.join(folder, name))
                   for name in ("json.hpp", os.path.join("detail", "abi_macros.hpp"))
                   if os.path.exists(os.path.join(folder, name)))
    parts = [re.search(rf"#define NLOHMANN_JSON_VERSION_{part}\s+(\d+)", text)
             for part in ("MAJOR", "MINOR", "PATCH")]
    if not all(parts):
        fail("the nlohmann-json headers name no version")
    return ".".join(part.group(1) for part in parts)


def runtime_exception(copyright_text):
    """The GCC Runtime Library Exception, as Debian's copyright file of GCC quotes it."""
    start = copyright_text.find("GCC RUNTIME LIBRARY EXCEPTION")
    end_marker = "requirements of the license of GCC."
    end = copyright_text.find(end_marker, start)
    if start < 0 or end < 0:
        fail("the GCC copyright file holds no GCC Runtime Library Exception")
    return copyright_text[start:end + len(end_marker)] + "\n"


class Licences:
    """Licence texts, each printed once at the end and named by a number where it applies."""

    def __init__(self):
        self.texts = []

    def ref(self, title, text):
        text = text.strip("\n") + "\n"
        words = text.split()
        for number, (_, known) in enumerate(self.texts, 1):
            if known.split() == words:
                return f"[L{number}]"
        self.texts.append((title, text))
        return f"[L{len(self.texts)}]"


def section(title):
    return f"\n{RULE}\n{title}\n{RULE}\n\n"


def para(*sentences):
    """The sentences as one paragraph, wrapped at 78 columns."""
    return textwrap.fill(" ".join(sentences), width=78, break_long_words=False,
                         break_on_hyphens=False) + "\n"


def write_notices(args):
    licences = Licences()
    qt = json.loads(read_text(os.path.join(args.prefix, "share", "torvane-notices", "qt.json")))
    pcre2_notes = os.path.join(args.prefix, "share", "torvane-notices", "pcre2")
    pcre2 = pcre2_version(args.prefix)
    json_notes = os.path.join(args.prefix, "share", "torvane-notices", "nlohmann-json")
    nlohmann_json = json_version(args.prefix)
    runtimes = {os.path.basename(dll): debian_package_of(dll) for dll in args.runtime}
    gcc = [(name, p) for name, p in runtimes.items() if not name.startswith("libwinpthread")]
    mingw = [(name, p) for name, p in runtimes.items() if name.startswith("libwinpthread")]
    if not gcc or not mingw:
        fail("the runtime DLLs must include libstdc++/libgcc and libwinpthread")

    out = []
    out.append(f"Torvane {args.version} for Windows: the software in this package and its licences\n")
    out.append(RULE + "\n\n")
    out.append(para(
        "This package holds Torvane and the third-party software that it needs to run on",
        "Windows. Each part below is named with the version in this package, its licence and",
        "where its source comes from; the licence texts follow at the end, each once, as [L1],",
        "[L2] and so on."))
    gcc_version = upstream_version(gcc[0][1]["version"])
    mingw_version = upstream_version(mingw[0][1]["version"])
    out.append("\n")
    out.append(f"  1. Torvane {args.version}\n")
    out.append(f"  2. Qt {qt['version']} and the third-party code built into it\n")
    out.append(f"  3. PCRE2 {pcre2}\n")
    out.append(f"  4. GCC {gcc_version} runtime libraries\n")
    out.append(f"  5. MinGW-w64 {mingw_version} runtime\n")
    out.append(f"  6. JSON for Modern C++ {nlohmann_json}\n")

    out.append(section(f"1. Torvane {args.version}"))
    out.append(para("torvane.exe. Licence: MIT",
                    licences.ref("MIT licence of Torvane", read_text(args.licence))))

    out.append(section(f"2. Qt {qt['version']}"))
    lgpl = licences.ref("GNU Lesser General Public License, version 3",
                        qt["licence_texts"]["LGPL-3.0-only"])
    gpl3 = licences.ref("GNU General Public License, version 3", qt["licence_texts"]["GPL-3.0-only"])
    gpl2 = licences.ref("GNU General Public License, version 2", qt["licence_texts"]["GPL-2.0-only"])
    out.append(para(
        "Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll and the plugins in platforms\\ and styles\\:",
        f"Qt {qt['version']} (qtbase), Copyright (C) The Qt Company Ltd. and other contributors.",
        f"Licence: LGPL-3.0-only {lgpl} (the LGPL adds to the GPL version 3 {gpl3}), or",
        f"GPL-2.0-only {gpl2} or GPL-3.0-only, as the user chooses."))
    out.append("\n")
    out.append(para(
        f"Source: the Debian source package {qt['debian_source']} {qt['debian_version']} from",
        "Debian's archive, with Debian's patches, built for 64-bit Windows with MinGW-w64 (see",
        "scripts/windows-deps in Torvane's source for how). The Qt libraries are separate DLLs,",
        "so they may be replaced by a build of your own of the same Qt version."))
    out.append("\n")
    out.append(para("Third-party code that this Qt build compiled into these files, as Qt's",
                    "qt_attribution.json files name it:"))
    for piece in qt["pieces"]:
        name = piece["name"] + (f" {piece['version']}" if piece["version"] else "")
        refs = " ".join(licences.ref(f"{piece['name']}: {piece['licence_id'] or piece['licence']}",
                                     text) for text in piece["licence_texts"])
        out.append(f"\n- {name} (qtbase/{piece['where']})\n")
        out.append(f"  Licence: {piece['licence_id'] or piece['licence']} {refs}\n".rstrip() + "\n")
        if piece["copyright"]:
            for line in piece["copyright"].splitlines():
                out.append(f"  {line.strip()}\n")

    out.append(section(f"3. PCRE2 {pcre2}"))
    source = read_text(os.path.join(pcre2_notes, "SOURCE")).strip()
    out.append(para(
        "Linked into torvane.exe and into Qt6Core.dll (Qt uses this copy, not its own).",
        f"PCRE2 {pcre2}, the Perl-compatible regular expression library; its licence names the",
        "copyright holders. Licence: BSD-3-Clause WITH PCRE2-exception",
        licences.ref("PCRE2 licence", read_text(os.path.join(pcre2_notes, "LICENCE.txt")))))
    out.append(para(f"Source: {source}."))

    gpl3_text = read_text("/usr/share/common-licenses/GPL-3")
    gcc_copyright = read_text(f"/usr/share/doc/{gcc[0][1]['package']}/copyright")
    out.append(section(f"4. GCC {gcc_version} runtime libraries"))
    out.append(para(
        ", ".join(name for name, _ in gcc) + ": the C++ standard library (libstdc++) and the",
        f"GCC support library (libgcc) of GCC {gcc_version}, Copyright (C) Free Software",
        "Foundation, Inc. Licence: GPL-3.0-or-later",
        licences.ref("GNU General Public License, version 3", gpl3_text),
        "with the GCC Runtime Library Exception, version 3.1",
        licences.ref("GCC Runtime Library Exception, version 3.1",
                     runtime_exception(gcc_copyright)) + ",",
        "which lets programs compiled with GCC use them under terms of their own choice."))
    for name, p in gcc:
        out.append(para(f"Source of {name}: the Debian package {p['package']} {p['version']},",
                        f"built from the Debian source package {p['source']} {p['source_version']}."))

    mingw_copyright = read_text(f"/usr/share/doc/{mingw[0][1]['package']}/copyright")
    out.append(section(f"5. MinGW-w64 {mingw_version} runtime"))
    out.append(para(
        ", ".join(name for name, _ in mingw) + " (POSIX threads for Windows) and the start-up",
        "code linked into every program and library of this package, from the MinGW-w64",
        "project. Licences: as Debian's copyright file of MinGW-w64 states them, file by file",
        licences.ref("Debian copyright file of MinGW-w64", mingw_copyright) + ":",
        "the runtime is under the Zope Public License 2.1, winpthreads under the MIT (Expat)",
        "licence, parts of both under BSD-style licences or in the public domain."))
    for name, p in mingw:
        out.append(para(f"Source of {name}: the Debian package {p['package']} {p['version']},",
                        f"built from the Debian source package {p['source']} {p['source_version']}."))
    uia = os.path.join(args.prefix, "share", "torvane-notices", "uia-headers")
    if os.path.exists(uia):
        out.append(para("The UI Automation declarations that qwindows.dll was compiled with come",
                        f"from the headers of a newer MinGW-w64: {read_text(uia).strip()}."))

    out.append(section(f"6. JSON for Modern C++ {nlohmann_json}"))
    out.append(para(
        "Compiled into torvane-hosts.exe, which writes its --json output with it: JSON for",
        f"Modern C++ {nlohmann_json} (nlohmann-json, header-only) by Niels Lohmann and the",
        "authors that Debian's copyright file names. Licence: MIT (Expat), as that file states it",
        licences.ref("Debian copyright file of nlohmann-json",
                     read_text(os.path.join(json_notes, "copyright"))) + "."))
    json_source = read_text(os.path.join(json_notes, "SOURCE")).strip()
    out.append(para(f"Source: the headers of {json_source}."))

    out.append(section("Licence texts"))
    for number, (title, text) in enumerate(licences.texts, 1):
        out.append(f"[L{number}] {title}\n{'-' * 78}\n{text}\n")

    text = "".join(out)
    with open(args.output, "w", encoding="utf-8-sig", newline="\r\n") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--version", required=True)
    parser.add_argument("--licence", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--runtime", nargs="+", required=True)
    parser.add_argument("--output", required=True)
    write_notices(parser.parse_args())


if __name__ == "__main__":
    main()
