"""What the toolchain's objdump -p says about a PE image: the headers the
checks look at and the import table, module by module."""

import dataclasses
import re
import subprocess


@dataclasses.dataclass
class PeImage:
    path: str
    file_format: str = ""  # pei-i386 or pei-x86-64
    magic: str = ""  # PE32 or PE32+
    characteristics: int = 0
    entry_rva: int = 0
    image_base: int = 0
    checksum: int = 0
    subsystem: int = -1
    subsystem_name: str = ""
    dll_characteristics: int = 0
    # Data directory sizes by entry number (0 exports, 5 relocations, 9 TLS ...).
    directory_sizes: dict = dataclasses.field(default_factory=dict)
    # Module name -> list of imported names, in table order.
    imports: dict = dataclasses.field(default_factory=dict)
    # Import lines that name no function (ordinal imports and the like).
    odd_import_lines: list = dataclasses.field(default_factory=list)


IMAGE_FILE_RELOCS_STRIPPED = 0x0001
IMAGE_FILE_DLL = 0x2000
IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE = 0x0040
IMAGE_DLLCHARACTERISTICS_NX_COMPAT = 0x0100
IMAGE_DLLCHARACTERISTICS_WDM_DRIVER = 0x2000
DIRECTORY_EXPORT = 0
DIRECTORY_BASE_RELOCATION = 5
DIRECTORY_TLS = 9

HEADER_FIELDS = {
    "AddressOfEntryPoint": "entry_rva",
    "ImageBase": "image_base",
    "CheckSum": "checksum",
    "DllCharacteristics": "dll_characteristics",
}


def parse_objdump(path: str, text: str) -> PeImage:
    image = PeImage(path)
    module = None
    for line in text.splitlines():
        if m := re.search(r"file format (\S+)", line):
            image.file_format = m.group(1)
        elif m := re.match(r"Characteristics 0x([0-9a-f]+)", line):
            image.characteristics = int(m.group(1), 16)
        elif m := re.match(r"Magic\s+\S+\s+\((PE32\+?)\)", line):
            image.magic = m.group(1)
        elif m := re.match(r"Subsystem\s+([0-9a-f]+)\s+\((.*)\)", line):
            image.subsystem = int(m.group(1), 16)
            image.subsystem_name = m.group(2)
        elif (m := re.match(r"(\w+)\s+([0-9a-f]+)\s*$", line)) and m.group(1) in HEADER_FIELDS:
            setattr(image, HEADER_FIELDS[m.group(1)], int(m.group(2), 16))
        elif m := re.match(r"Entry ([0-9a-f]) [0-9a-f]+ ([0-9a-f]+) ", line):
            image.directory_sizes[int(m.group(1), 16)] = int(m.group(2), 16)
        elif m := re.match(r"\tDLL Name: (\S+)", line):
            module = m.group(1)
            image.imports.setdefault(module, [])
        elif module is not None:
            if not line.strip():
                module = None
            elif re.match(r"\tvma:\s+Hint", line):
                continue
            elif m := re.match(r"\t[0-9a-f]+\s+\d+\s+(\S+)\s*$", line):
                image.imports[module].append(m.group(1))
            else:
                image.odd_import_lines.append(f"{module}: {line.strip()}")
    return image


def read_image(objdump: str, path: str) -> PeImage:
    result = subprocess.run([objdump, "-p", path], capture_output=True, text=True, check=True)
    return parse_objdump(path, result.stdout)
