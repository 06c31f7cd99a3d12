#!/usr/bin/env python3
"""Prints the figures of a bench/run.sh run from its results directory: the
Google Benchmark JSON files and the callgrind dumps. Medians over the
repetitions; every ratio is taken between figures of the same run."""

import glob
import json
import os
import re
import statistics
import subprocess
import sys

TIME_UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def load(results, name):
    path = os.path.join(results, name + ".json")
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for entry in data.get("benchmarks", []):
        if entry.get("run_type") != "iteration" or entry.get("error_occurred"):
            continue
        runs.setdefault(entry["run_name"], []).append(entry)
    return runs


def median(runs, name, field):
    values = []
    for entry in runs.get(name, []):
        if field == "real_s":
            values.append(entry["real_time"] * TIME_UNITS[entry["time_unit"]])
        elif field in entry:
            values.append(float(entry[field]))
    return statistics.median(values) if values else None


def find(runs, pattern):
    for name in runs:
        if re.search(pattern, name):
            return name
    return None


def fmt(value, form="{:,.0f}"):
    return "n/a" if value is None else form.format(value)


def speed_section(speed):
    print("Speed: virtual time over real time, measured over the same run")
    rows = [
        ("TV scan, channels 2-69", r"^BM_TvScan/"),
        ("ATSC scan, channels 2-69", r"^BM_AtscScan/"),
        ("8VSB tracking, one virtual hour", r"^BM_AtscTrackingHour"),
    ]
    print("  {:<34} {:>12} {:>12} {:>10}".format("", "virtual s", "real s", "speed"))
    for label, pattern in rows:
        name = find(speed, pattern)
        if name is None:
            continue
        virtual = median(speed, name, "virtual_s")
        if virtual is None and "Hour" in name:
            virtual = 3600.0
        print("  {:<34} {:>12} {:>12} {:>9}x".format(
            label, fmt(virtual, "{:,.1f}"), fmt(median(speed, name, "real_s"), "{:.4f}"),
            fmt(median(speed, name, "speed"), "{:,.0f}")))
    scan = find(speed, r"^BM_AtscScan/")
    if scan:
        print("  ATSC scan: {} channels with signal, slowest after {} ms; {} status requests, "
              "{} bus accesses, {} hand-overs between threads".format(
                  fmt(median(speed, scan, "signals")), fmt(median(speed, scan, "slowest_signal_ms")),
                  fmt(median(speed, scan, "requests")), fmt(median(speed, scan, "bus_accesses")),
                  fmt(median(speed, scan, "hand_overs"))))
    hour = find(speed, r"^BM_AtscTrackingHour")
    if hour:
        print("  Tracking hour: {} bus accesses, {} hand-overs, locked at the end: {}".format(
            fmt(median(speed, hour, "bus_accesses")), fmt(median(speed, hour, "hand_overs")),
            "yes" if median(speed, hour, "locked_at_end") == 1 else "no"))
    print()


def callgrind_total(results, state):
    for path in sorted(glob.glob(os.path.join(results, "callgrind.status%d.*" % state))):
        with open(path, errors="replace") as f:
            text = f.read()
        if "Client Request: status_requests" not in text:
            continue
        match = re.search(r"^summary:\s*(\d+)", text, re.M) or re.search(r"^totals:\s*(\d+)", text,
                                                                          re.M)
        if match:
            return int(match.group(1))
    return None


def request_section(results, speed):
    print("One KSPROPERTY_TUNER_STATUS get, the whole road (ksclient, class driver, queue, "
          "driver, bus)")
    print("  {:<16} {:>10} {:>10} {:>14} {:>12} {:>14} {:>10} {:>12}".format(
        "tuner state", "real ns", "bus us", "bus/real", "Ir/request", "Ir per bus us",
        "accesses", "Ir/access"))
    for state, label in ((0, "tv"), (1, "atsc_idle"), (2, "atsc_tracking")):
        name = find(speed, r"^BM_StatusRequest/%d$" % state)
        if name is None:
            continue
        real_ns = median(speed, name, "real_s")
        real_ns = real_ns * 1e9 if real_ns is not None else None
        bus_us = median(speed, name, "bus_us")
        ir = None
        if state in (0, 1, 2):
            total = callgrind_total(results, state)
            cost = load(results, "cost%d" % state)
            cost_name = find(cost, r"^BM_StatusRequestCost/%d/" % state)
            requests = median(cost, cost_name, "requests") if cost_name else None
            if total is not None and requests:
                ir = total / requests
        accesses = median(speed, name, "bus_accesses")
        print("  {:<16} {:>10} {:>10} {:>13}x {:>12} {:>14} {:>10} {:>12}".format(
            label, fmt(real_ns), fmt(bus_us, "{:,.1f}"),
            fmt(median(speed, name, "speed"), "{:,.1f}"), fmt(ir),
            fmt(ir / bus_us if ir is not None and bus_us else None, "{:,.1f}"),
            fmt(accesses, "{:,.1f}"),
            fmt(ir / accesses if ir is not None and accesses else None)))
    print("  (bus/real: how many times faster than the card's bus the request runs; "
          "Ir: instructions counted by callgrind)")
    print()


def concurrency_section(speed):
    print("Status requests from N threads at once: real time per request, and its ratio to one "
          "thread in the same mode and run")
    print("  {:>7}  {:>14} {:>6} {:>10} {:>12}   {:>14} {:>6} {:>10} {:>12}".format(
        "threads", "deterministic", "x 1", "hand-overs", "ns/hand-over", "parallel", "x 1",
        "hand-overs", "ns/hand-over"))
    base = {}
    for mode in (0, 1):
        name = find(speed, r"^BM_ConcurrentStatus/threads:1/parallel:%d/" % mode)
        base[mode] = (median(speed, name, "real_ns"), median(speed, name, "hand_overs")) \
            if name else (None, None)
    for threads in (1, 2, 4, 8, 16):
        cells = []
        for mode in (0, 1):
            name = find(speed, r"^BM_ConcurrentStatus/threads:%d/parallel:%d/" % (threads, mode))
            ns = median(speed, name, "real_ns") if name else None
            hand_overs = median(speed, name, "hand_overs") if name else None
            base_ns, base_hand_overs = base[mode]
            ratio = ns / base_ns if ns is not None and base_ns else None
            # What each extra hand-over between threads costs in real time.
            per_hand_over = None
            if threads > 1 and None not in (ns, base_ns, hand_overs, base_hand_overs) and \
                    hand_overs > base_hand_overs:
                per_hand_over = (ns - base_ns) / (hand_overs - base_hand_overs)
            cells += [fmt(ns, "{:,.0f} ns"), fmt(ratio, "{:.1f}"), fmt(hand_overs, "{:.2f}"),
                      fmt(per_hand_over, "{:,.0f}")]
        print("  {:>7}  {:>14} {:>6} {:>10} {:>12}   {:>14} {:>6} {:>10} {:>12}".format(
            threads, *cells))
    print("  (hand-overs: passes of the run from one simulated thread to another, per request; "
          "bus time stays 200 us a request: the driver's queue and the bus serialize them)")
    print()


def handover_section(speed):
    print("One hand-over between two simulated threads (ping-pong through two events)")
    fibers = None
    for args, label in (("parallel:0/single_cpu:0/os_threads:0", "deterministic, fibers"),
                        ("parallel:0/single_cpu:1/os_threads:0",
                         "deterministic, fibers, one shared processor"),
                        ("parallel:0/single_cpu:1/os_threads:1",
                         "deterministic, OS threads on one processor"),
                        ("parallel:1/single_cpu:0/os_threads:0", "parallel")):
        name = find(speed, r"^BM_HandOver/%s/" % args)
        if name is None:
            continue
        ns = median(speed, name, "ns_per_hand_over")
        ratio = ns / fibers if ns and fibers else None
        if fibers is None:
            fibers = ns
        print("  {:<48} {:>10} ns{}".format(label, fmt(ns),
                                            "" if ratio is None else
                                            "  ({:.1f}x a fiber's)".format(ratio)))
    print()


def memory_section(results, speed):
    print("Memory of a scan (each in a process of its own)")
    for label, name_file, pattern in (("TV scan", "memory_tv", r"^BM_TvScan/"),
                                      ("ATSC scan", "memory_atsc", r"^BM_AtscScan/")):
        runs = load(results, name_file)
        name = find(runs, pattern)
        if name is None:
            continue
        print("  {:<10} peak RSS {:>8} MiB, grown by {:>8} MiB during boot and scan, "
              "{} bus accesses traced".format(
                  label, fmt(median(runs, name, "peak_rss_MiB"), "{:,.1f}"),
                  fmt(median(runs, name, "rss_growth_MiB"), "{:,.1f}"),
                  fmt(median(runs, name, "bus_accesses"))))
    hour = find(speed, r"^BM_AtscTrackingHour")
    if hour:
        print("  Tracking: the process grows by {} MiB per virtual hour".format(
            fmt(median(speed, hour, "rss_growth_MiB"), "{:,.1f}")))
    print()


def profile_section(results, root):
    dumps = sorted(glob.glob(os.path.join(results, "callgrind.scan.*")))
    dumps = [d for d in dumps if "Client Request: atsc_scan" in open(d, errors="replace").read()]
    if not dumps:
        return
    print("Profile of the ATSC scan (callgrind, inclusive instructions, the project's own code)")
    out = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", dumps[0]],
                         capture_output=True, text=True, cwd=results).stdout
    shown = 0
    for line in out.splitlines():
        match = re.match(r"\s*([\d,]+)\s+\(\s*([\d.]+)%\)\s+(\S+?):(.*?)(\s+\[.*)?$", line)
        if not match or not match.group(3).startswith(root):
            continue
        function = re.sub(r"\((?!anonymous namespace\)).*", "", match.group(4))
        print("  {:>6}%  {}:{}".format(match.group(2), os.path.relpath(match.group(3), root),
                                       function))
        shown += 1
        if shown == 40:
            break
    print()
    print("Where the ATSC scan's instructions are spent (callgrind, self cost)")
    out = subprocess.run(["callgrind_annotate", "--inclusive=no", "--threshold=100", dumps[0]],
                         capture_output=True, text=True, cwd=results).stdout
    # Frames that were on the stack when the counts were zeroed carry the
    # cost of their callees; they are not where time goes.
    frames = re.compile(r"^(main|\(below main\)|start_thread|clone|__libc_start|benchmark::|"
                        r"bench::\(anonymous namespace\)::BM_|0x)")
    shown = 0
    for line in out.splitlines():
        match = re.match(r"\s*([\d,]+)\s+\(\s*([\d.]+)%\)\s+(\S+?):(.*?)(\s+\[.*)?$", line)
        if not match or frames.search(match.group(4)):
            continue
        where = match.group(3)
        where = os.path.relpath(where, root) if where.startswith(root) else os.path.basename(where)
        function = re.sub(r"\((?!anonymous namespace\)).*", "", match.group(4))
        print("  {:>6}%  {}:{}".format(match.group(2), where, function))
        shown += 1
        if shown == 20:
            break
    print()


def ratio_text(value, form="{:,.0f}x"):
    return fmt(value, form)


def goals_section(results, speed):
    """The speed goals, each beside the figure this run measured for it."""
    tv = {}
    path = os.path.join(results, "tvcard.json")
    if os.path.exists(path):
        with open(path) as f:
            tv = json.load(f)
    rows = []

    def speed_of(runs):
        if not runs:
            return None
        return statistics.median(r["virtual_s"] / r["real_s"] for r in runs if r["real_s"] > 0)

    bench_scan = find(speed, r"^BM_AtscScan/")
    bench_scan_speed = median(speed, bench_scan, "speed") if bench_scan else None
    scan_speed = speed_of(tv.get("scan"))
    rows.append(("tvcard scan, virtual over real time", ratio_text(scan_speed), ">= 3,000x"))
    rows.append(("  benchmark scan over tvcard scan",
                 fmt(bench_scan_speed / scan_speed if bench_scan_speed and scan_speed else None,
                     "{:.2f}"), "<= 2"))
    watch = tv.get("watch", {})
    hour_speed = speed_of(watch.get("3600"))
    rows.append(("tvcard run: tune + watch 3600", ratio_text(hour_speed), ">= 10,000x"))
    cost = {}
    for length in ("60", "300", "3600"):
        runs = watch.get(length)
        if runs:
            cost[length] = statistics.median(r["real_s"] for r in runs) / float(length)
    rows.append(("  real time per virtual second, 3600 s over 300 s",
                 fmt(cost["3600"] / cost["300"] if "3600" in cost and "300" in cost else None,
                     "{:.2f}"), "about 1 (linear)"))
    hour = find(speed, r"^BM_AtscTrackingHour")
    rows.append(("benchmark ATSC scan", ratio_text(bench_scan_speed), ">= 3,636x (2 x 1,818x)"))
    rows.append(("benchmark tracking hour",
                 ratio_text(median(speed, hour, "speed") if hour else None),
                 ">= 49,540x (2 x 24,770x)"))
    def request_share(name):
        # speed is bus time over real time; its smallest sample is the worst.
        samples = [float(e["speed"]) for e in speed.get(name, []) if "speed" in e]
        worst_share = 100.0 / min(samples) if samples and min(samples) > 0 else None
        median_share = 100.0 / statistics.median(samples) if samples else None
        return "{} median, {} worst".format(fmt(median_share, "{:.2f}%"),
                                            fmt(worst_share, "{:.2f}%"))

    for state, label in ((0, "TV"), (1, "ATSC idle"), (2, "ATSC tracking")):
        name = find(speed, r"^BM_StatusRequest/%d$" % state)
        if name is None:
            continue
        rows.append(("status request CPU over bus time, %s" % label, request_share(name),
                     "< 0.5% worst"))
        # The same requests with the small trace tvcard keeps when it writes
        # none: what a user's status or watch pays. The goal stays the above.
        untraced = find(speed, r"^BM_StatusRequestUntraced/%d$" % state)
        if untraced is not None:
            rows.append(("  the same, tvcard's untraced trace", request_share(untraced), "-"))
    for mode, label, goal in ((0, "deterministic", "<= 1.5x"), (1, "parallel", "<= 5x")):
        one = find(speed, r"^BM_ConcurrentStatus/threads:1/parallel:%d/" % mode)
        sixteen = find(speed, r"^BM_ConcurrentStatus/threads:16/parallel:%d/" % mode)
        a = median(speed, one, "real_ns") if one else None
        b = median(speed, sixteen, "real_ns") if sixteen else None
        rows.append(("request cost 1 -> 16 threads, %s" % label,
                     "{} -> {} ({})".format(fmt(a / 1000 if a else None, "{:.2f} us"),
                                            fmt(b / 1000 if b else None, "{:.2f} us"),
                                            fmt(b / a if a and b else None, "{:.1f}x")), goal))
    hand_over = find(speed, r"^BM_HandOver/parallel:0/single_cpu:0/os_threads:0/")
    rows.append(("one hand-over, deterministic (fibers)",
                 fmt(median(speed, hand_over, "ns_per_hand_over") if hand_over else None,
                     "{:,.0f} ns"), "<= 200 ns"))
    peak = None
    if tv.get("scan"):
        peak = statistics.median(r["peak_kib"] for r in tv["scan"]) / 1024.0
    memory = load(results, "memory_atsc")
    memory_scan = find(memory, r"^BM_AtscScan/")
    rows.append(("peak memory of tvcard scan",
                 "{} (benchmark scan grew {})".format(
                     fmt(peak, "{:.1f} MiB"),
                     fmt(median(memory, memory_scan, "rss_growth_MiB") if memory_scan else None,
                         "{:.1f} MiB")), "<= 8 MiB"))
    json_watch = tv.get("json_watch")
    rows.append(("peak memory of tvcard --json watch 3600",
                 fmt(statistics.median(r["peak_kib"] for r in json_watch) / 1024.0
                     if json_watch else None, "{:.1f} MiB"), "bounded (as a words watch)"))
    rows.append(("growth per tracking hour",
                 fmt(median(speed, hour, "rss_growth_MiB") if hour else None, "{:.1f} MiB"),
                 "bounded (a ring)"))
    rows.append(("make test, fresh clone, 2 cores", "not measured here", "<= 300 s"))
    print("Goals: each figure of this run beside its goal")
    print("  {:<50} {:>34}   {}".format("", "this run", "goal"))
    for what, figure, goal in rows:
        print("  {:<50} {:>34}   {}".format(what, figure, goal))
    print()


def main():
    results = sys.argv[1]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    speed = load(results, "speed")
    speed_section(speed)
    request_section(results, speed)
    concurrency_section(speed)
    handover_section(speed)
    memory_section(results, speed)
    profile_section(results, root)
    goals_section(results, speed)


if __name__ == "__main__":
    main()
