#!/usr/bin/env python3
"""The layout check's self-test: layout_compare.cpp must refuse to compile
when one entry of our side differs from the toolchain's, and name it.

    selftest_layout.py KEY VALUES_DIR WORK_DIR COMPILER [FLAGS...]

Writes to WORK_DIR a toolchain side equal to our generated side, and our
side with LAYOUT_OURS_<KEY> moved by one (so the test does not depend on
whether the real check passes), compiles layout_compare.cpp against them,
and succeeds only when that compile fails on KEY's static_assert alone.
"""

import pathlib
import re
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent


def main() -> int:
    key, values_dir, work_dir, compiler, *flags = sys.argv[1:]
    values, work = pathlib.Path(values_dir), pathlib.Path(work_dir)
    work.mkdir(parents=True, exist_ok=True)
    ours = (values / "layout_ours_values.h").read_text()
    (work / "layout_toolchain_values.h").write_text(ours.replace("LAYOUT_OURS_", "LAYOUT_TOOLCHAIN_"))
    tampered, count = re.subn(rf"^(#define LAYOUT_OURS_{key}) (-?\d+)$",
                              lambda m: f"{m.group(1)} {int(m.group(2)) + 1}", ours, flags=re.M)
    if count != 1:
        print(f"layout selftest FAILED: {key} is not an entry")
        return 1
    (work / "layout_ours_values.h").write_text(tampered)
    result = subprocess.run([compiler, *flags, f"-I{work}", "-fsyntax-only", str(HERE / "layout_compare.cpp")],
                            capture_output=True, text=True)
    if result.returncode == 0:
        print(f"layout selftest FAILED: a changed {key} compiled")
        return 1
    failed = re.findall(r"static assertion failed: (.*)", result.stderr)
    if len(failed) != 1:
        print(f"layout selftest FAILED: expected one failed assertion, got {failed}\n{result.stderr}")
        return 1
    print(f"layout selftest ok: a changed {key} is refused: {failed[0]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
