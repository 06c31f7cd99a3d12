#!/usr/bin/env python3
"""The call check (x86, where calling conventions differ): the symbol each
platform call of layout_calls.h binds to, as our declarations give it and as
the toolchain gives it, must agree.

    compare_calls.py NM OURS.o TOOLCHAIN.o EXCEPTIONS REPORT [IMPORT_LIB...]

The toolchain's reference for a call is the symbol its import library
(libntoskrnl.a, libhal.a) defines when it has one, because that is made from
the module's real exports; otherwise the symbol its header declares. A
difference listed in EXCEPTIONS is reported but does not fail; a listed
exception that no longer applies fails. Writes REPORT; exit 1 on failure.
"""

import pathlib
import re
import subprocess
import sys


def base_name(symbol: str) -> str:
    """KeSetEvent for _KeSetEvent@12, @KfRaiseIrql@4, _DbgPrint, __imp__X@4."""
    name = symbol[len("__imp_"):] if symbol.startswith("__imp_") else symbol
    return re.sub(r"@\d+$", "", name.lstrip("_@"))


def symbols(nm: str, path: str, defined: bool) -> list:
    result = subprocess.run([nm, "-P", path], capture_output=True, text=True, check=True)
    found = []
    for line in result.stdout.splitlines():
        words = line.split()
        if len(words) >= 2 and not words[0].endswith(":"):
            kind = words[1]
            if (kind == "U") != defined:
                found.append(words[0][len("__imp_"):] if words[0].startswith("__imp_") else words[0])
    return found


def referenced(nm: str, path: str) -> dict:
    return {base_name(s): s for s in symbols(nm, path, defined=False)}


def main() -> int:
    nm, ours_o, toolchain_o, exceptions_path, report_path, *import_libs = sys.argv[1:]
    ours = referenced(nm, ours_o)
    header = referenced(nm, toolchain_o)
    exported = {}
    for lib in import_libs:
        for symbol in symbols(nm, lib, defined=True):
            if not symbol.startswith("__") and symbol.startswith(("_", "@")):
                exported.setdefault(base_name(symbol), symbol)

    excused = {}
    for raw in pathlib.Path(exceptions_path).read_text().splitlines():
        words = raw.split("#", 1)[0].split(None, 3)
        if len(words) == 4 and words[0] == "x86":
            excused[words[1]] = (words[2], words[3])

    rows, failures = [], []
    for name, mine in ours.items():
        reference, source = (exported[name], "import library") if name in exported else (header.get(name), "header")
        if mine == reference:
            verdict = "ok"
            if name in excused:
                failures.append(f"{name}: excused in {exceptions_path}, but now agrees ({mine})")
        elif name in excused and excused[name][0] == mine:
            verdict = "EXCUSED"
        else:
            verdict = "DIFF"
            failures.append(f"{name}: ours {mine}, toolchain {source} {reference}")
        note = ""
        if name in exported and header.get(name) != exported[name]:
            note = f"  (toolchain header says {header.get(name)})"
        if verdict == "EXCUSED":
            note += f"  ({excused[name][1]})"
        rows.append(f"{verdict:8} {name:40} ours {mine:44} {source} {reference}{note}")
    for name in excused:
        if name not in ours:
            failures.append(f"{name}: excused in {exceptions_path}, but not a call of ours")

    summary = f"call check x86: {len(ours)} calls, {len(failures)} failure(s)"
    pathlib.Path(report_path).write_text(summary + "\n" + "\n".join(rows) + "\n")
    print(summary)
    for row in rows:
        if not row.startswith("ok"):
            print("  " + row)
    for failure in failures:
        print("  FAILED " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
