"""What the GNU linker's map file (-Wl,-Map) says about an image: the
symbols with their addresses, every input section with its size and the file
it came from, and the archive members the link pulled in."""

import dataclasses
import re


@dataclasses.dataclass
class InputSection:
    name: str
    address: int
    size: int
    origin: str  # object file, or archive(member)


@dataclasses.dataclass
class LinkMap:
    symbols: dict = dataclasses.field(default_factory=dict)  # name -> address
    sections: list = dataclasses.field(default_factory=list)  # InputSection
    archive_members: list = dataclasses.field(default_factory=list)  # (archive, member)

    def names_at(self, address: int) -> list:
        return [name for name, at in self.symbols.items() if at == address]


SYMBOL = re.compile(r"^\s+0x([0-9a-f]+)\s+([^\s=]+)$")
SECTION = re.compile(r"^ (\.\S+|\S+\$\S*)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
SECTION_NAME_ALONE = re.compile(r"^ (\.\S+|\S+\$\S*)$")
MEMBER = re.compile(r"^(\S+\.a)\(([^)]+)\)$")


def parse_map(text: str) -> LinkMap:
    link_map = LinkMap()
    lines = text.splitlines()
    in_members = False
    i = 0
    while i < len(lines):
        line = lines[i]
        # A long section name stands on its own line, the rest on the next.
        if SECTION_NAME_ALONE.match(line) and i + 1 < len(lines):
            line = line + lines[i + 1]
            i += 1
        i += 1
        if line.startswith("Archive member included"):
            in_members = True
            continue
        if in_members:
            if m := MEMBER.match(line):
                link_map.archive_members.append((m.group(1), m.group(2)))
                continue
            if line and not line.startswith(" "):
                in_members = False
        if m := SECTION.match(line):
            link_map.sections.append(
                InputSection(m.group(1), int(m.group(2), 16), int(m.group(3), 16), m.group(4).strip()))
        elif m := SYMBOL.match(line):
            link_map.symbols.setdefault(m.group(2), int(m.group(1), 16))
    return link_map


def read_map(path: str) -> LinkMap:
    with open(path) as f:
        return parse_map(f.read())
