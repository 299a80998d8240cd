#!/usr/bin/env python3
"""Records which third-party code a Qt build compiled into the files that ship.

Qt names each piece of third-party code in a qt_attribution.json beside it (name, version,
licence, copyright, licence file). A piece counts when a file under it went into one of the
given build targets: a compiled source or a header it included (ninja's dependency log), or an
input named on any command that made the targets (data compiled in by rcc or a generator).

Usage: qt_components.py QT-SOURCE QT-BUILD OUTPUT.json DEBIAN-SOURCE-VERSION TARGET...
Writes Qt's version, its Debian source, its own licence texts and the pieces, with their
licence texts, as JSON; third_party_notices.py turns that into the notices of the packages.
"""

import json
import os
import re
import subprocess
import sys


def ninja(build, *args):
    return subprocess.run(["ninja", "-C", build, *args], check=True, capture_output=True,
                          text=True).stdout


def files_used(source, build, targets):
    """Paths relative to the source folder that went into the targets."""
    commands = ninja(build, "-t", "commands", *targets).splitlines()
    objects = []
    used = set()
    for command in commands:
        match = re.search(r" -o (\S+\.obj)\b", command)
        if match and " -c " in command:
            objects.append(match.group(1))
        for word in command.split():
            used.add(word)
    for line in ninja(build, "-t", "deps", *objects).splitlines():
        if line.startswith("    "):
            used.add(line.strip())
    root = os.path.realpath(source) + os.sep
    relative = set()
    for path in used:
        path = path.strip("'\"")
        if not os.path.isabs(path):
            path = os.path.join(build, path)
        path = os.path.realpath(path)
        if path.startswith(root):
            relative.add(path[len(root):])
    return relative


def as_list(value):
    if value is None:
        return []
    if isinstance(value, list):
        return value
    return value.split()


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def pieces(source, used):
    found = []
    for folder, dirs, names in os.walk(source):
        dirs[:] = [d for d in dirs if d not in ("tests", "examples", "debian", ".pc")]
        if "qt_attribution.json" not in names:
            continue
        path = os.path.join(folder, "qt_attribution.json")
        entries = json.loads(read_text(path), strict=False)
        if isinstance(entries, dict):
            entries = [entries]
        here = os.path.relpath(folder, source)
        for entry in entries:
            base = os.path.normpath(os.path.join(here, entry.get("Path", ".")))
            files = [os.path.normpath(os.path.join(base, f)) for f in as_list(entry.get("Files"))]
            within = files or [base]
            if not any(u == w or u.startswith(w + os.sep) for u in used for w in within):
                continue
            licences = []
            for name in as_list(entry.get("LicenseFile")) + as_list(entry.get("LicenseFiles")):
                licence = os.path.normpath(os.path.join(folder, name))
                if os.path.isfile(licence):
                    licences.append(read_text(licence))
            # Without a licence file of its own, the texts of Qt's LICENSES folder for the
            # licences that the SPDX expression names.
            if not licences:
                for spdx in re.findall(r"[A-Za-z0-9.+-]+", entry.get("LicenseId", "")):
                    licence = os.path.join(source, "LICENSES", spdx + ".txt")
                    if spdx not in ("AND", "OR", "WITH") and os.path.isfile(licence):
                        licences.append(read_text(licence))
            copyright_ = entry.get("Copyright", "")
            if isinstance(copyright_, list):
                copyright_ = "\n".join(copyright_)
            found.append({
                "name": entry.get("Name", entry.get("Id", "?")),
                "version": entry.get("Version", ""),
                "licence": entry.get("License", ""),
                "licence_id": entry.get("LicenseId", ""),
                "copyright": copyright_.strip(),
                "homepage": entry.get("Homepage", ""),
                "where": base,
                "licence_texts": licences,
            })
    return sorted(found, key=lambda p: p["name"].lower())


def qt_version(source):
    conf = read_text(os.path.join(source, ".cmake.conf"))
    return re.search(r'QT_REPO_MODULE_VERSION\s+"([^"]+)"', conf).group(1)


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    source, build, output, debian_version = sys.argv[1:5]
    targets = sys.argv[5:]
    licences = os.path.join(source, "LICENSES")
    record = {
        "version": qt_version(source),
        "debian_source": "qt6-base",
        "debian_version": debian_version,
        "licence_texts": {name: read_text(os.path.join(licences, name + ".txt"))
                          for name in ("LGPL-3.0-only", "GPL-3.0-only", "GPL-2.0-only")},
        "pieces": pieces(source, files_used(source, build, targets)),
    }
    with open(output, "w", encoding="utf-8") as f:
        json.dump(record, f, indent=1, ensure_ascii=False)


if __name__ == "__main__":
    main()
