#!/usr/bin/env python3
"""The import and PE check of a Windows image built by windows/.

    check_image.py --kind driver|installer --arch x86|x64 --objdump OBJDUMP
                   --map IMAGE.map --source-root ROOT [--report OUT.txt] IMAGE

A driver must be a native-subsystem WDM image whose entry is DriverEntry,
relocatable (relocations not stripped), without TLS, with a correct checksum, importing only from
ntoskrnl.exe, HAL.dll (x86) and STREAM.SYS, and only what windows/defs/
lists for that module, under undecorated names; its link must have pulled in
no constructor tables, no exception tables, no RTTI and no runtime beyond the
compiler's 64-bit arithmetic helpers (x86).

The installer must be a GUI-subsystem image entered through the C runtime's
start-up, with WinMain defined, importing only from KERNEL32.dll, USER32.dll,
newdev.dll and msvcrt.dll: each call the installer makes (the names of
platform/win32/win32_api.h that its sources call) from its own module, and
otherwise only what checks/installer_runtime_imports.txt allows.

Prints the import table and every violation; exit 1 on any violation.
"""

import argparse
import pathlib
import re
import sys

# The helper modules are imported from the source tree: leave no bytecode there.
sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import link_map  # noqa: E402
import pe_checksum  # noqa: E402
import pe_dump  # noqa: E402

WINDOWS_DIR = pathlib.Path(__file__).resolve().parent.parent

DRIVER_MODULES = {
    "x86": {"ntoskrnl.exe": "ntoskrnl_x86.def", "HAL.dll": "hal_x86.def", "STREAM.SYS": "stream_x86.def"},
    "x64": {"ntoskrnl.exe": "ntoskrnl_x64.def", "STREAM.SYS": "stream_x64.def"},
}
DRIVER_ENTRY = {"x86": "DriverEntry@8", "x64": "DriverEntry"}
FILE_FORMAT = {"x86": ("pei-i386", "PE32"), "x64": ("pei-x86-64", "PE32+")}
INSTALLER_ENTRY = {"x86": "WinMainCRTStartup", "x64": "WinMainCRTStartup"}
INSTALLER_WINMAIN = {"x86": "WinMain@16", "x64": "WinMain"}
INSTALLER_API_MODULES = {"KERNEL32": "KERNEL32.dll", "USER32": "USER32.dll", "newdev.dll": "newdev.dll"}
C_RUNTIME_MODULE = "msvcrt.dll"

SUBSYSTEM_NATIVE = 1
SUBSYSTEM_WINDOWS_GUI = 2

# Input sections that only a runtime would act on.
RUNTIME_SECTIONS = re.compile(r"^\.(ctors|dtors|ctor|dtor|init_array|fini_array|tls)(\..*|\$.*)?$|^\.CRT\$")
EXCEPTION_SECTIONS = re.compile(r"^\.gcc_except_table")
# Symbols that mean RTTI, C++ exceptions or the C++ runtime made it in.
RUNTIME_SYMBOLS = re.compile(r"^_?(_ZTI|_ZTS|__gxx_personality|__cxa_|_Unwind_|__chkstk|___chkstk|__main$|__stack_chk)")
# The compiler support library's members a kernel image may contain: the
# 64-bit integer arithmetic helpers, which are plain code.
LIBGCC_ARITHMETIC = re.compile(
    r"^_(u?divdi3|u?moddi3|u?divmoddi4|ashldi3|ashrdi3|lshrdi3|muldi3|negdi2|u?cmpdi2|clzdi2|ctzdi2|popcountdi2|bswapdi2)\.o$")


def def_exports(def_path: pathlib.Path) -> set:
    """The undecorated names a .def file of ours exports."""
    names = set()
    in_exports = False
    for raw in def_path.read_text().splitlines():
        line = raw.split(";", 1)[0].strip()
        if not line:
            continue
        if line.upper() == "EXPORTS":
            in_exports = True
        elif in_exports:
            name = line.split()[0].lstrip("@")
            names.add(re.sub(r"@\d+$", "", name))
    return names


def installer_api(source_root: pathlib.Path) -> dict:
    """Module -> names that win32_api.h declares under that module's heading."""
    declared = {}
    module = None
    for line in (source_root / "platform/win32/win32_api.h").read_text().splitlines():
        if m := re.match(r"^// (\S+)$", line.strip()):
            module = INSTALLER_API_MODULES.get(m.group(1), module)
        elif (m := re.search(r"WIN32_IMPORT\b.*\bWINAPI\s+(\w+)\s*\(", line)) and module:
            declared.setdefault(module, set()).add(m.group(1))
    return declared


def installer_calls(source_root: pathlib.Path, declared: dict) -> dict:
    """Module -> the declared names that the installer's sources call."""
    text = "\n".join(p.read_text() for p in sorted((source_root / "installer").glob("*.cpp"))
                     if p.name != "host_entry.cpp")
    text = re.sub(r"//[^\n]*", "", text)
    return {module: {n for n in names if re.search(rf"\b{n}\s*\(", text)} for module, names in declared.items()}


def runtime_allowance(arch: str) -> dict:
    allowed = {}
    for raw in (WINDOWS_DIR / "checks/installer_runtime_imports.txt").read_text().splitlines():
        words = raw.split("#", 1)[0].split()
        if len(words) >= 2 and (len(words) == 2 or words[2] == arch):
            allowed.setdefault(words[0], set()).add(words[1])
    return allowed


class Verdict:
    def __init__(self, image: str):
        self.image = image
        self.faults = []

    def require(self, condition: bool, fault: str) -> None:
        if not condition:
            self.faults.append(fault)


def check_format(verdict: Verdict, pe: pe_dump.PeImage, arch: str) -> None:
    file_format, magic = FILE_FORMAT[arch]
    verdict.require(pe.file_format == file_format, f"file format {pe.file_format}, expected {file_format}")
    verdict.require(pe.magic == magic, f"optional header {pe.magic}, expected {magic}")


def check_entry(verdict: Verdict, pe: pe_dump.PeImage, lmap: link_map.LinkMap, expected: str) -> None:
    names = lmap.names_at(pe.image_base + pe.entry_rva)
    verdict.require(expected in names,
                    f"entry point 0x{pe.entry_rva:x} is {names or 'no symbol of the map'}, expected {expected}")


def check_imports(verdict: Verdict, pe: pe_dump.PeImage, allowed: dict, required: dict) -> None:
    for line in pe.odd_import_lines:
        verdict.faults.append(f"import not by name: {line}")
    for module, names in pe.imports.items():
        if module not in allowed:
            verdict.faults.append(f"imports from {module}, which is not an expected module")
            continue
        for name in names:
            verdict.require("@" not in name, f"{module}!{name}: decorated import name")
            verdict.require(name in allowed[module], f"{module}!{name}: not an expected import")
    for module, names in required.items():
        for name in sorted(names):
            verdict.require(name in pe.imports.get(module, []), f"{module}!{name}: expected import missing")


def check_no_runtime_in_link(verdict: Verdict, lmap: link_map.LinkMap, import_libraries: set) -> None:
    for section in lmap.sections:
        if section.size and RUNTIME_SECTIONS.match(section.name):
            verdict.faults.append(f"{section.name} (0x{section.size:x} bytes) from {section.origin}: "
                                  "global constructors or thread-local data need a runtime")
        if section.size and EXCEPTION_SECTIONS.match(section.name):
            verdict.faults.append(f"{section.name} from {section.origin}: C++ exception tables")
        if section.size and section.name.startswith(".eh_frame") and "libgcc.a(" not in section.origin:
            verdict.faults.append(f".eh_frame from {section.origin}: unwind tables of our own code")
    for archive, member in lmap.archive_members:
        library = pathlib.Path(archive).name
        if library in import_libraries:
            continue
        if library == "libgcc.a" and LIBGCC_ARITHMETIC.match(member):
            continue
        verdict.faults.append(f"{library}({member}) linked in: not an import library, our glue or an arithmetic helper")
    for name in lmap.symbols:
        if RUNTIME_SYMBOLS.match(name):
            verdict.faults.append(f"symbol {name}: RTTI, exceptions, stack probes or runtime start-up")


def check_driver(verdict: Verdict, pe: pe_dump.PeImage, lmap: link_map.LinkMap, arch: str) -> None:
    check_format(verdict, pe, arch)
    verdict.require(pe.subsystem == SUBSYSTEM_NATIVE, f"subsystem {pe.subsystem} ({pe.subsystem_name}), expected native")
    verdict.require(not pe.characteristics & pe_dump.IMAGE_FILE_DLL, "marked as a DLL")
    for flag, what in ((pe_dump.IMAGE_DLLCHARACTERISTICS_WDM_DRIVER, "WDM_DRIVER"),
                       (pe_dump.IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, "DYNAMIC_BASE"),
                       (pe_dump.IMAGE_DLLCHARACTERISTICS_NX_COMPAT, "NX_COMPAT")):
        verdict.require(pe.dll_characteristics & flag, f"DllCharacteristics lacks {what}")
    # An image whose code holds no absolute address needs no relocation
    # records at all; what the kernel cannot load at another address is one
    # whose relocations were stripped.
    verdict.require(not pe.characteristics & pe_dump.IMAGE_FILE_RELOCS_STRIPPED,
                    "relocations stripped: the kernel could not load the image at another address")
    verdict.require(pe.directory_sizes.get(pe_dump.DIRECTORY_TLS, 0) == 0, "thread-local storage directory")
    with open(pe.path, "rb") as f:
        data = f.read()
    field = pe_checksum.checksum_field_offset(data)
    verdict.require(pe.checksum == pe_checksum.compute_checksum(data, field),
                    f"CheckSum 0x{pe.checksum:08x} is not the image's sum")
    check_entry(verdict, pe, lmap, DRIVER_ENTRY[arch])

    modules = DRIVER_MODULES[arch]
    allowed = {module: def_exports(WINDOWS_DIR / "defs" / def_file) for module, def_file in modules.items()}
    check_imports(verdict, pe, allowed, {"STREAM.SYS": {"StreamClassRegisterAdapter"}})
    # Our import libraries and our own glue archive (windows/kernel_glue/).
    check_no_runtime_in_link(verdict, lmap, {"libntoskrnl.a", "libhal.a", "libstream.a", "libtvcard_kernel_glue.a"})


def check_installer(verdict: Verdict, pe: pe_dump.PeImage, lmap: link_map.LinkMap, arch: str,
                    source_root: pathlib.Path) -> None:
    check_format(verdict, pe, arch)
    verdict.require(pe.subsystem == SUBSYSTEM_WINDOWS_GUI,
                    f"subsystem {pe.subsystem} ({pe.subsystem_name}), expected Windows GUI")
    check_entry(verdict, pe, lmap, INSTALLER_ENTRY[arch])
    verdict.require(INSTALLER_WINMAIN[arch] in lmap.symbols, f"{INSTALLER_WINMAIN[arch]} is not defined")

    declared = installer_api(source_root)
    runtime = runtime_allowance(arch)
    allowed = {module: set(declared.get(module, set())) | runtime.get(module, set())
               for module in set(declared) | set(runtime)}
    check_imports(verdict, pe, allowed, installer_calls(source_root, declared))


def import_table_text(pe: pe_dump.PeImage) -> str:
    lines = []
    for module, names in pe.imports.items():
        lines.append(f"  {module}: {' '.join(names)}")
    return "\n".join(lines)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kind", choices=("driver", "installer"), required=True)
    parser.add_argument("--arch", choices=("x86", "x64"), required=True)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--map", required=True)
    parser.add_argument("--source-root", required=True, type=pathlib.Path)
    parser.add_argument("--report")
    parser.add_argument("image")
    args = parser.parse_args()

    pe = pe_dump.read_image(args.objdump, args.image)
    lmap = link_map.read_map(args.map)
    verdict = Verdict(args.image)
    if args.kind == "driver":
        check_driver(verdict, pe, lmap, args.arch)
    else:
        check_installer(verdict, pe, lmap, args.arch, args.source_root)

    name = pathlib.Path(args.image).name
    head = (f"{name} ({args.arch}): subsystem {pe.subsystem} ({pe.subsystem_name}), "
            f"entry {', '.join(lmap.names_at(pe.image_base + pe.entry_rva)) or '?'}, "
            f"{'OK' if not verdict.faults else f'{len(verdict.faults)} fault(s)'}")
    text = "\n".join([head, import_table_text(pe)] + [f"  FAULT {fault}" for fault in verdict.faults])
    print(text)
    if args.report:
        pathlib.Path(args.report).write_text(text + "\n")
    return 1 if verdict.faults else 0


if __name__ == "__main__":
    sys.exit(main())
