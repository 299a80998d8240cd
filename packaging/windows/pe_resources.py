"""Reads the resources of a Windows program or library (a PE file) and the pictures of a .ico
file, for the tests of the Windows packages: the version information, the manifest and the
icons, as Explorer and the loader read them.
"""

import struct

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


class PeFile:
    """The resources of a PE file, by (type, name, language); names are numbers or strings."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        if self.data[:2] != b"MZ":
            raise ValueError(f"{path} is not a Windows program")
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[pe:pe + 4] != b"PE\0\0":
            raise ValueError(f"{path} has no PE header")
        sections, optional_size = struct.unpack_from("<2xH12xH", self.data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", self.data, optional)[0]
        directories = optional + (112 if magic == 0x20B else 96)
        self.resource_rva, _ = struct.unpack_from("<II", self.data, directories + 2 * 8)
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            virtual_size, rva, raw_size, raw_offset = struct.unpack_from(
                "<8xIIII", self.data, table + 40 * i)
            self.sections.append((rva, max(virtual_size, raw_size), raw_offset))
        self.resources = {}
        if self.resource_rva:
            self._walk(self._offset(self.resource_rva), [])

    def _offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"address {rva:#x} lies in no section")

    def _name(self, value, base):
        if value & 0x80000000:
            at = base + (value & 0x7FFFFFFF)
            length = struct.unpack_from("<H", self.data, at)[0]
            return self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
        return value

    def _walk(self, directory, path):
        base = self._offset(self.resource_rva)
        named, numbered = struct.unpack_from("<12xHH", self.data, directory)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", self.data, directory + 16 + 8 * i)
            key = path + [self._name(name, base)]
            if target & 0x80000000:
                self._walk(base + (target & 0x7FFFFFFF), key)
            else:
                rva, size = struct.unpack_from("<II", self.data, base + target)
                at = self._offset(rva)
                self.resources[tuple(key)] = self.data[at:at + size]

    def of_type(self, kind):
        return {key[1:]: value for key, value in self.resources.items() if key[0] == kind}

    def manifest(self):
        found = self.of_type(RT_MANIFEST)
        return next(iter(found.values())).decode("utf-8") if found else None

    def version_info(self):
        """(file version numbers, product version numbers, {string name: value})."""
        found = self.of_type(RT_VERSION)
        if not found:
            return None
        root = _version_node(next(iter(found.values())), 0)
        fixed = root["value"]
        if len(fixed) < 52 or struct.unpack_from("<I", fixed)[0] != 0xFEEF04BD:
            raise ValueError("VS_FIXEDFILEINFO is missing")
        ms, ls, pms, pls = struct.unpack_from("<8xIIII", fixed)
        numbers = lambda high, low: (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)
        strings = {}
        for child in root["children"]:
            if child["key"] == "StringFileInfo":
                for table in child["children"]:
                    for entry in table["children"]:
                        strings[entry["key"]] = entry["value"].decode("utf-16-le").rstrip("\0")
        return numbers(ms, ls), numbers(pms, pls), strings

    def icon_group(self):
        """[(width, height, bits per pixel, picture bytes)] of the first icon group."""
        groups = self.of_type(RT_GROUP_ICON)
        if not groups:
            return []
        icons = {key[0]: value for key, value in self.of_type(RT_ICON).items()}
        group = groups[sorted(groups, key=str)[0]]
        count = struct.unpack_from("<4xH", group)[0]
        result = []
        for i in range(count):
            width, height, _, _, _, bits, _, icon_id = struct.unpack_from(
                "<BBBBHHIH", group, 6 + 14 * i)
            result.append((width or 256, height or 256, bits, icons.get(icon_id, b"")))
        return result


def _align(value):
    return (value + 3) & ~3


def _version_node(data, at):
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_start = at + 6
    key_end = key_start
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[key_start:key_end].decode("utf-16-le")
    value_start = _align(key_end + 2)
    value_size = value_length * 2 if kind == 1 else value_length
    value = data[value_start:value_start + value_size]
    children = []
    child = _align(value_start + value_size)
    while child < end:
        node = _version_node(data, child)
        children.append(node)
        child = _align(child + node["length"])
    return {"key": key, "value": value, "children": children, "length": length}


def ico_pictures(path):
    """[(width, height, bits per pixel, picture bytes)] of a .ico file."""
    with open(path, "rb") as f:
        data = f.read()
    reserved, kind, count = struct.unpack_from("<HHH", data)
    if reserved != 0 or kind != 1:
        raise ValueError(f"{path} is not an icon file")
    result = []
    for i in range(count):
        width, height, _, _, _, bits, size, offset = struct.unpack_from(
            "<BBBBHHII", data, 6 + 16 * i)
        result.append((width or 256, height or 256, bits, data[offset:offset + size]))
    return result


def picture_depth(picture):
    """Bits per pixel that the picture itself holds (a PNG or a BMP without its file header)."""
    if picture.startswith(PNG_SIGNATURE):
        bit_depth, colour_type = struct.unpack_from(">BB", picture, 24)
        channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
        return bit_depth * channels
    return struct.unpack_from("<14xH", picture)[0]
