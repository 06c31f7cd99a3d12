#!/usr/bin/env python3
"""Times tvcard itself, as a person runs it: a whole ATSC scan, and a tune
followed by watches of growing length in one `tvcard run`. Each run is a
process of its own; its real time, its virtual time and its peak memory
(the kernel's count of the process's largest resident set) go into one JSON
file for summary.py.

Usage: tvcard_runs.py TVCARD OUT.json REPETITIONS"""

import json
import os
import subprocess
import sys
import time


def run(tvcard, args, stdin=None):
    """Runs tvcard once; returns its real seconds and standard output."""
    start = time.perf_counter()
    process = subprocess.Popen([tvcard] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    out, err = process.communicate(stdin.encode() if stdin else None)
    real = time.perf_counter() - start
    if process.returncode != 0:
        sys.stderr.write(err.decode(errors="replace"))
        raise SystemExit("tvcard_runs.py: tvcard %s failed (exit %d)" %
                         (" ".join(args), process.returncode))
    return real, out


def measured(tvcard, args, stdin=None):
    """One run with its peak memory: tvcard runs as the only child of a forked
    process, so that the largest resident set of its children is tvcard's."""
    read_end, write_end = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read_end)
        try:
            real, out = run(tvcard, args, stdin)
            import resource
            peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
            os.write(write_end, json.dumps({"real_s": real, "peak_kib": peak,
                                            "out": out.decode(errors="replace")}).encode())
            os._exit(0)
        except BaseException as error:  # the parent reports it
            os.write(write_end, json.dumps({"error": str(error)}).encode())
            os._exit(1)
    os.close(write_end)
    chunks = []
    while True:
        chunk = os.read(read_end, 1 << 16)
        if not chunk:
            break
        chunks.append(chunk)
    os.close(read_end)
    os.waitpid(pid, 0)
    result = json.loads(b"".join(chunks))
    if "error" in result:
        raise SystemExit(result["error"])
    return result


def main():
    tvcard, out_path, repetitions = sys.argv[1], sys.argv[2], int(sys.argv[3])
    results = {"scan": [], "watch": {}}
    for _ in range(repetitions):
        r = measured(tvcard, ["--json", "scan"])
        virtual_s = json.loads(r["out"])["time_100ns"] / 1e7
        results["scan"].append({"real_s": r["real_s"], "virtual_s": virtual_s,
                                "peak_kib": r["peak_kib"]})
    # The watches: their own length is the virtual time that counts.
    for seconds in (60, 300, 3600):
        runs = []
        for _ in range(repetitions if seconds < 3600 else 1):
            script = "tune --channel 14 --mode atsc\nwatch %d\n" % seconds
            r = measured(tvcard, ["run", "-"], script)
            runs.append({"real_s": r["real_s"], "virtual_s": float(seconds),
                         "peak_kib": r["peak_kib"]})
        results["watch"][str(seconds)] = runs
    with open(out_path, "w") as f:
        json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
