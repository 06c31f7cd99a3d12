#!/usr/bin/env python3
"""Times tvcard itself, as a person runs it: a whole ATSC scan, a tune
followed by watches of growing length in one `tvcard run`, and an hour's
watch whose result is JSON (`tvcard --json watch`, a line a poll and the
whole document at the end), whose memory must not grow with its length. Each run is a
process of its own; its real time, its virtual time and its peak memory
(the kernel's count of the process's largest resident set) go into one JSON
file for summary.py (the peak as GNU time reports it).

Usage: tvcard_runs.py TVCARD OUT.json REPETITIONS"""

import json
import subprocess
import sys
import tempfile
import time

# GNU time, for the peak resident set of each run.
TIME = "/usr/bin/time"


def run(tvcard, args, stdin=None, peak_file=None):
    """Runs tvcard once (under GNU time when `peak_file` is given, which
    writes the peak there); returns its real seconds and standard output."""
    command = [tvcard] + args
    if peak_file:
        command = [TIME, "-f", "%M", "-o", peak_file] + command
    start = time.perf_counter()
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    out, err = process.communicate(stdin.encode() if stdin else None)
    real = time.perf_counter() - start
    if process.returncode != 0:
        sys.stderr.write(err.decode(errors="replace"))
        raise SystemExit("tvcard_runs.py: tvcard %s failed (exit %d)" %
                         (" ".join(args), process.returncode))
    return real, out


def measured(tvcard, args, stdin=None):
    """One run with its peak memory. The peak is taken by GNU time, a small
    process that forks tvcard: a process started from Python would count
    Python's own resident pages, which the child holds until it runs tvcard,
    in its peak (the kernel keeps the largest resident set across exec)."""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".peak") as peak:
        real, out = run(tvcard, args, stdin, peak.name)
        lines = [line for line in peak.read().split("\n") if line.strip()]
    return {"real_s": real, "peak_kib": int(lines[-1]), "out": out.decode(errors="replace")}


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
    r = measured(tvcard, ["--json", "watch", "3600", "--channel", "14", "--mode", "atsc"])
    results["json_watch"] = [{"real_s": r["real_s"], "virtual_s": 3600.0,
                              "peak_kib": r["peak_kib"]}]
    with open(out_path, "w") as f:
        json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
