#!/usr/bin/env python3
"""Runs an image check that must refuse its image, and succeeds only when it
does, naming the expected fault.

    expect_fault.py REGEX -- CHECK COMMAND...
"""

import re
import subprocess
import sys


def main() -> int:
    separator = sys.argv.index("--")
    pattern, command = sys.argv[1], sys.argv[separator + 1:]
    result = subprocess.run(command, capture_output=True, text=True)
    faults = [line for line in result.stdout.splitlines() if "FAULT" in line]
    if result.returncode == 0:
        print(f"selftest FAILED: the check accepted {command[-1]}\n{result.stdout}")
        return 1
    if not any(re.search(pattern, fault) for fault in faults):
        print(f"selftest FAILED: no fault matching /{pattern}/ for {command[-1]}\n"
              f"{result.stdout}{result.stderr}")
        return 1
    print(f"selftest ok: {command[-1].rsplit('/', 1)[-1]} refused: "
          f"{next(f for f in faults if re.search(pattern, f)).strip()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
