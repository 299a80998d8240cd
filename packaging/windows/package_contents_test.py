#!/usr/bin/env python3
"""Checks what the Windows packages say about themselves, from the files as they ship:

- THIRD-PARTY-NOTICES.txt is in the zip and names the versions that were built: Qt as its
  DLLs' version information says, the zlib and libpng inside them as their own version
  strings say, PCRE2 and nlohmann-json as their headers in the prefix say, the runtime DLLs as
  the Debian packages that installed them say;
- torvane.exe and Qt6Core.dll hold the very PCRE2 of the prefix (its table of error texts,
  which differs from release to release), so Qt uses it rather than a copy of its own;
- torvane.exe and the installer carry version information with the project's version;
- the manifest of torvane.exe declares Windows 10 and later only and asks for administrator
  rights;
- the program icon holds the globe at 16, 24, 32, 48, 64 and 256 pixels in 32 bits, the 256
  one PNG-compressed, in torvane.exe and in resources/globe.ico.

Usage: package_contents_test.py --zip ZIP --installer EXE --prefix PREFIX --version V --ico ICO
Exit status 0 when every check passed, 1 otherwise.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pe_resources  # noqa: E402

WINDOWS_10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
ICON_SIZES = [16, 24, 32, 48, 64, 256]

failures = 0


def check(what, condition, detail=""):
    global failures
    if condition:
        print(f"ok: {what}")
    else:
        failures += 1
        print(f"FAIL: {what}" + (f" ({detail})" if detail else ""))


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def find(folder, name):
    for here, _, files in os.walk(folder):
        for f in files:
            if f.lower() == name.lower():
                return os.path.join(here, f)
    return None


def version_text(numbers, parts=3):
    return ".".join(str(n) for n in numbers[:parts])


def pcre2_error_texts(prefix):
    """The table of compile error texts in the prefix's PCRE2, "no error" to its end."""
    data = read_bytes(os.path.join(prefix, "lib", "libpcre2-16.a"))
    start = data.find(b"no error\0")
    end = data.find(b"\0\0", start)
    return data[start:end] if start >= 0 and end > start else b""


def debian_version_of(path):
    owner = subprocess.run(["dpkg-query", "-S", os.path.realpath(path)], capture_output=True,
                           text=True).stdout.split(":")[0].strip()
    return subprocess.run(["dpkg-query", "-W", "-f=${Version}", owner], capture_output=True,
                          text=True).stdout.strip() if owner else ""


def compiler_file(name):
    return subprocess.run(["x86_64-w64-mingw32-g++-posix", f"-print-file-name={name}"],
                          capture_output=True, text=True).stdout.strip()


def check_notices(app, prefix, version):
    notices_path = find(app, "THIRD-PARTY-NOTICES.txt")
    check("the zip holds THIRD-PARTY-NOTICES.txt beside torvane.exe",
          notices_path is not None and os.path.dirname(notices_path) == app)
    if notices_path is None:
        return
    notices = read_bytes(notices_path).decode("utf-8-sig")
    check("the notices have Windows line ends", "\r\n" in notices and "\n" not in
          notices.replace("\r\n", ""))
    check(f"the notices name Torvane {version} and its MIT licence",
          f"Torvane {version}" in notices and "MIT License" in notices)

    for dll in ("Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll"):
        info = pe_resources.PeFile(os.path.join(app, dll)).version_info()
        qt = version_text(info[0]) if info else "?"
        check(f"the notices name Qt {qt}, the version of {dll}", f"Qt {qt}" in notices)
    check("the notices hold the LGPL version 3", "GNU LESSER GENERAL PUBLIC LICENSE" in notices
          and "Version 3, 29 June 2007" in notices)

    core = read_bytes(os.path.join(app, "Qt6Core.dll"))
    gui = read_bytes(os.path.join(app, "Qt6Gui.dll"))
    zlib = re.search(rb" deflate (\d+\.\d+(?:\.\d+)*) Copyright", core)
    check("Qt6Core.dll names its zlib", zlib is not None)
    if zlib:
        check(f"the notices name zlib {zlib.group(1).decode()}",
              re.search(rf"zlib[^\r\n]* {re.escape(zlib.group(1).decode())}\b", notices))
    png = re.search(rb"libpng version (\d+\.\d+\.\d+)", gui)
    check("Qt6Gui.dll names its libpng", png is not None)
    if png:
        check(f"the notices name libpng {png.group(1).decode()}",
              re.search(rf"(?i)libpng[^\r\n]* {re.escape(png.group(1).decode())}\b", notices))
    for name in ("FreeType", "HarfBuzz"):
        check(f"the notices name {name} with a version",
              re.search(rf"(?i)- {name}[^\r\n]* \d+\.\d+", notices))

    header = read_bytes(os.path.join(prefix, "include", "pcre2.h")).decode()
    pcre2 = ".".join(re.search(rf"#define PCRE2_{part}\s+(\d+)", header).group(1)
                     for part in ("MAJOR", "MINOR"))
    check(f"the notices name PCRE2 {pcre2} and reproduce its licence",
          f"PCRE2 {pcre2}" in notices and "PCRE2 LICENCE" in notices.upper())
    table = pcre2_error_texts(prefix)
    check("the prefix's PCRE2 has its table of error texts", len(table) > 1000)
    for binary in ("torvane.exe", "Qt6Core.dll"):
        check(f"{binary} holds the PCRE2 {pcre2} of the prefix",
              table and table in read_bytes(os.path.join(app, binary)))

    json_folder = os.path.join(prefix, "include", "nlohmann")
    json_macros = "".join(read_bytes(path).decode()
                          for path in (os.path.join(json_folder, "json.hpp"),
                                       os.path.join(json_folder, "detail", "abi_macros.hpp"))
                          if os.path.exists(path))
    json_parts = [re.search(rf"#define NLOHMANN_JSON_VERSION_{part}\s+(\d+)", json_macros)
                  for part in ("MAJOR", "MINOR", "PATCH")]
    nlohmann_json = ".".join(part.group(1) for part in json_parts) if all(json_parts) else "?"
    check(f"the notices name JSON for Modern C++ {nlohmann_json}, the nlohmann-json of the "
          "prefix, and hold its licence", f"JSON for Modern C++ {nlohmann_json}" in notices
          and re.search(r"\[L\d+\] Debian copyright file of nlohmann-json", notices))

    for dll in ("libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"):
        debian = debian_version_of(compiler_file(dll))
        check(f"the notices name the Debian package {debian} that {dll} came from",
              debian and debian in notices)
    check("the notices hold the GCC Runtime Library Exception",
          "GCC RUNTIME LIBRARY EXCEPTION" in notices)


def check_version_info(path, version, description):
    info = pe_resources.PeFile(path).version_info()
    check(f"{description} has version information", info is not None)
    if info is None:
        return
    numbers, product, strings = info
    name = os.path.basename(path)
    check(f"{description}: file and product version {version}",
          version_text(numbers) == version and version_text(product) == version,
          f"{numbers} {product}")
    expected = {"CompanyName": "Velquist", "ProductName": "Torvane", "FileVersion": version,
                "ProductVersion": version, "OriginalFilename": name}
    wrong = {key: strings.get(key) for key, value in expected.items()
             if (strings.get(key) or "").lower() != value.lower()}
    check(f"{description}: " + ", ".join(f"{key} {value}" for key, value in expected.items()),
          not wrong, f"found {wrong}")
    check(f"{description}: a FileDescription and the licence's LegalCopyright",
          strings.get("FileDescription") and
          strings.get("LegalCopyright", "").startswith("Copyright "), str(strings))


def check_icons(pictures, where):
    sizes = sorted(w for w, h, _, _ in pictures if w == h)
    check(f"{where} holds the globe at {ICON_SIZES} pixels", sizes == ICON_SIZES, str(sizes))
    wrong = []
    for width, _, bits, picture in pictures:
        depth = pe_resources.picture_depth(picture) if picture else 0
        png = picture.startswith(pe_resources.PNG_SIGNATURE)
        if bits != 32 or depth != 32 or png != (width == 256):
            wrong.append(f"{width}: {depth} bits, " + ("PNG" if png else "bitmap"))
    check(f"{where}: each picture in 32 bits, the 256 pixel one PNG-compressed, the others "
          "bitmaps", not wrong, "; ".join(wrong))


def main():
    parser = argparse.ArgumentParser()
    for option in ("--zip", "--installer", "--prefix", "--version", "--ico"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as unpacked:
        with zipfile.ZipFile(args.zip) as archive:
            archive.extractall(unpacked)
        exe = find(unpacked, "torvane.exe")
        check("the zip holds torvane.exe", exe is not None)
        if exe is None:
            return 1
        app = os.path.dirname(exe)
        check_notices(app, args.prefix, args.version)
        check_version_info(exe, args.version, "torvane.exe")
        check_version_info(args.installer, args.version, "the installer")

        manifest = pe_resources.PeFile(exe).manifest() or ""
        supported = re.findall(r'<supportedOS\s+Id="([^"]+)"', manifest)
        check("the manifest declares Windows 10 and later only", supported == [WINDOWS_10],
              str(supported))
        check("the manifest asks for administrator rights",
              'level="requireAdministrator"' in manifest)

        check_icons(pe_resources.PeFile(exe).icon_group(), "torvane.exe's icon")
        check_icons(pe_resources.ico_pictures(args.ico), os.path.basename(args.ico))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
