#!/usr/bin/env python3
"""Mutation runs: does the suite notice when a constant, a comparison or a
branch of the drivers changes?

Each mutation of a table replaces one piece of text of one source file. For
each, in turn, the tool applies it to a scratch copy of the tree, builds that
copy, runs the tests (the whole suite, or what the table names), puts the file
back and says whether a test failed:

  caught      a test failed (or timed out): the behaviour is held in place
  survived    every test passed: nothing holds it
  invisible   survived, and the table says why that changes nothing a user, a
              peer or the hardware could see
  not built   the mutant does not compile (a table slip, not a result)
  error       the pattern is not found exactly once in the file

The scratch copy and its build live in their own folder (build-mutate/ at the
top of the tree by default), so the working tree and its build are never
touched. The copy is configured with the default preset and built with ccache
when it is installed; the team's compiler cache settings are taken from the
environment as they are.

Usage:
  tools/mutate/mutate.py [TABLE ...] [--only TEXT] [--invisible] [--list] [--jobs N]
                         [--tests ARGS] [--scratch DIR] [--report FILE] [--timeout SECONDS]

Exit status: 0 when every mutation is caught or marked invisible, 1 when one
survived or could not be run, 2 on a usage error or a failing baseline.

Table format (tools/mutate/mutations.txt is the default table):

  # a full-line comment (`#` and a space); blank lines are ignored
  [demod/nxt_taps.cpp]          the file the lines below mutate
  tests: -L demod               ctest arguments for them (default: the whole suite)
  {0, 47, 1000, 650} => {0, 47, 1001, 650}
  ~ >> 3 => >> 2  ## why this cannot be seen

A mutation line is `pattern => replacement`; the pattern must occur exactly
once in the file (give more context when it does not), or the replacement
ends in ` @N` to name the pattern's N-th occurrence. A line starting with
`~` is a mutation known to change nothing visible; the text after `  ##` says
why, and the tool still runs it, so a later change that makes it visible shows.
"""

import argparse
import dataclasses
import os
import pathlib
import shutil
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
DEFAULT_TABLE = ROOT / "tools" / "mutate" / "mutations.txt"
MAX_JOBS = 5


@dataclasses.dataclass
class Mutation:
    file: str
    pattern: str
    replacement: str
    tests: list
    invisible: bool
    note: str
    source: str  # table:line
    occurrence: int = 0  # 0: the pattern must be unique; n: its n-th occurrence

    def label(self):
        return f"{self.file}: {self.pattern}  =>  {self.replacement}"


@dataclasses.dataclass
class Outcome:
    mutation: Mutation
    verdict: str
    detail: str
    seconds: float


class TableError(Exception):
    pass


def parse_table(path):
    mutations = []
    current_file = None
    tests = []
    for number, raw in enumerate(path.read_text().splitlines(), start=1):
        line = raw.strip()
        where = f"{path.name}:{number}"
        # A comment is a `#` alone or followed by a space, so that patterns
        # may start with a preprocessor line.
        if not line or line == "#" or line.startswith("# "):
            continue
        if line.startswith("[") and line.endswith("]"):
            current_file = line[1:-1].strip()
            tests = []
            if not (ROOT / current_file).is_file():
                raise TableError(f"{where}: no file {current_file}")
            continue
        if line.startswith("tests:"):
            tests = line[len("tests:"):].split()
            continue
        invisible = line.startswith("~")
        if invisible:
            line = line[1:].strip()
        note = ""
        if "  ##" in line:
            line, note = line.split("  ##", 1)
            line, note = line.strip(), note.strip()
        if invisible and not note:
            raise TableError(f"{where}: an invisible mutation says why after '  ##'")
        if " => " not in line:
            raise TableError(f"{where}: expected 'pattern => replacement'")
        if current_file is None:
            raise TableError(f"{where}: a mutation before any [file] line")
        pattern, replacement = (part.strip() for part in line.split(" => ", 1))
        occurrence = 0
        head, _, tail = replacement.rpartition(" @")
        if head and tail.isdigit() and int(tail) > 0:
            replacement, occurrence = head.strip(), int(tail)
        if not pattern or pattern == replacement:
            raise TableError(f"{where}: the pattern is empty or equals its replacement")
        mutations.append(
            Mutation(current_file, pattern, replacement, list(tests), invisible, note, where,
                     occurrence))
    return mutations


def tree_files():
    listed = subprocess.run(
        ["git", "-C", str(ROOT), "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        check=True, capture_output=True).stdout.decode()
    return [name for name in listed.split("\0") if name and (ROOT / name).is_file()]


def sync_copy(tree):
    """Copies the tree's files into the scratch copy, rewriting only those that
    differ, so that the scratch build rebuilds only what changed."""
    copied = 0
    for name in tree_files():
        source = ROOT / name
        target = tree / name
        data = source.read_bytes()
        if target.is_file() and target.read_bytes() == data:
            continue
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(data)
        shutil.copymode(source, target)
        copied += 1
    return copied


def environment():
    env = dict(os.environ)
    if shutil.which("ccache"):
        env.setdefault("CMAKE_CXX_COMPILER_LAUNCHER", "ccache")
        env.setdefault("CMAKE_C_COMPILER_LAUNCHER", "ccache")
    return env


def run(command, cwd, env):
    result = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True,
                            errors="replace")
    return result.returncode, result.stdout + result.stderr


def configure(tree, env):
    if (tree / "build" / "build.ninja").is_file():
        return True, ""
    code, out = run(["cmake", "--preset", "default"], tree, env)
    return code == 0, out


def build(tree, env, jobs):
    code, out = run(["cmake", "--build", "build", "-j", str(jobs)], tree, env)
    return code == 0, out


def failed_tests(output):
    names = []
    listing = False
    for line in output.splitlines():
        if line.startswith("The following tests FAILED"):
            listing = True
            continue
        if listing and line.strip() and " - " in line:
            names.append(line.split(" - ", 1)[1].strip())
    return names


def run_tests(tree, env, jobs, selection, timeout):
    command = ["ctest", "--test-dir", "build", "-j", str(jobs), "--stop-on-failure",
               "--timeout", str(timeout)] + selection
    # A test that hangs is stopped by ctest's time-out and counts as failed.
    code, out = run(command, tree, env)
    if "No tests were found" in out:
        return None, "no test matches " + " ".join(selection)
    if code == 0:
        return True, ""
    names = failed_tests(out)
    return False, ", ".join(names[:3]) + (" ..." if len(names) > 3 else "") if names else out[-300:]


def find(text, mutation):
    """Where the mutation applies in `text`, or a reason why it cannot."""
    count = text.count(mutation.pattern)
    if mutation.occurrence == 0 and count != 1:
        return None, f"pattern found {count} times (name one with @N)"
    if mutation.occurrence > count:
        return None, f"pattern found {count} times, not {mutation.occurrence}"
    index = -1
    for _ in range(max(1, mutation.occurrence)):
        index = text.find(mutation.pattern, index + 1)
    return index, ""


def apply(tree, mutation):
    path = tree / mutation.file
    original = path.read_text()
    index, problem = find(original, mutation)
    if index is None:
        return None, problem
    end = index + len(mutation.pattern)
    path.write_text(original[:index] + mutation.replacement + original[end:])
    return original, ""


def line_of(mutation):
    text = (ROOT / mutation.file).read_text()
    index, _ = find(text, mutation)
    return text.count("\n", 0, index) + 1 if index is not None else 0


def judge(tree, env, jobs, timeout, mutation):
    started = time.monotonic()
    original, problem = apply(tree, mutation)
    if original is None:
        return Outcome(mutation, "error", problem, 0.0)
    try:
        built, out = build(tree, env, jobs)
        if not built:
            first = next((l for l in out.splitlines() if "error:" in l), out[-200:])
            return Outcome(mutation, "not built", first.strip(), time.monotonic() - started)
        passed, detail = run_tests(tree, env, jobs, mutation.tests, timeout)
    finally:
        (tree / mutation.file).write_text(original)
    seconds = time.monotonic() - started
    if passed is None:
        return Outcome(mutation, "error", detail, seconds)
    if not passed:
        return Outcome(mutation, "caught", detail, seconds)
    if mutation.invisible:
        return Outcome(mutation, "invisible", mutation.note, seconds)
    return Outcome(mutation, "survived", "", seconds)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("tables", nargs="*", type=pathlib.Path, default=[DEFAULT_TABLE])
    parser.add_argument("--only", help="run only the mutations whose file or pattern holds TEXT")
    parser.add_argument("--list", action="store_true", help="list the mutations and stop")
    parser.add_argument("--invisible", action="store_true",
                        help="run only the mutations marked invisible (with --tests \"\", to "
                             "confirm them against the whole suite)")
    parser.add_argument("--jobs", type=int, default=MAX_JOBS,
                        help=f"parallel jobs for the build and the tests (default {MAX_JOBS})")
    parser.add_argument("--scratch", type=pathlib.Path, default=ROOT / "build-mutate",
                        help="the scratch folder (default: build-mutate/ in the tree)")
    parser.add_argument("--report", type=pathlib.Path, help="also write the report here")
    parser.add_argument("--tests", metavar="ARGS",
                        help="ctest arguments for every mutation, in place of the table's "
                             "(\"\" for the whole suite)")
    parser.add_argument("--timeout", type=int, default=120,
                        help="seconds one test may take before it counts as failed")
    args = parser.parse_args()

    try:
        mutations = [m for table in args.tables for m in parse_table(table)]
    except (TableError, OSError) as problem:
        print(f"mutate: {problem}", file=sys.stderr)
        return 2
    if args.tests is not None:
        for m in mutations:
            m.tests = args.tests.split()
    if args.only:
        mutations = [m for m in mutations if args.only in m.file or args.only in m.pattern]
    if args.invisible:
        mutations = [m for m in mutations if m.invisible]
    if args.list:
        for m in mutations:
            mark = "~ " if m.invisible else ""
            print(f"{m.file}:{line_of(m)}  {mark}{m.pattern}  =>  {m.replacement}")
        return 0
    if not mutations:
        print("mutate: no mutation to run", file=sys.stderr)
        return 2

    scratch = args.scratch.resolve()
    tree = scratch / "tree"
    scratch.mkdir(parents=True, exist_ok=True)
    # Inside the tree the scratch folder must be one git ignores, or the copy
    # would copy itself.
    if scratch == ROOT or scratch in ROOT.parents or (
            ROOT in scratch.parents and subprocess.run(
                ["git", "-C", str(ROOT), "check-ignore", "-q", str(scratch)]).returncode != 0):
        print(f"mutate: {scratch} cannot hold the scratch copy (inside the tree, it must be "
              "ignored by git)", file=sys.stderr)
        return 2
    tree.mkdir(parents=True, exist_ok=True)
    env = environment()
    jobs = max(1, args.jobs)

    print(f"mutate: scratch copy {tree} ({sync_copy(tree)} files updated)", flush=True)
    ok, out = configure(tree, env)
    if ok:
        ok, out = build(tree, env, jobs)
    if not ok:
        print("mutate: the unmutated copy does not build:\n" + out[-2000:], file=sys.stderr)
        return 2
    selections = {tuple(m.tests) for m in mutations}
    for selection in selections:
        passed, detail = run_tests(tree, env, jobs, list(selection), args.timeout)
        if not passed:
            print(f"mutate: the unmutated copy fails its tests ({' '.join(selection) or 'all'}): "
                  f"{detail}", file=sys.stderr)
            return 2

    outcomes = []
    for number, mutation in enumerate(mutations, start=1):
        outcome = judge(tree, env, jobs, args.timeout, mutation)
        outcomes.append(outcome)
        where = f"{mutation.file}:{line_of(mutation)}"
        detail = f" ({outcome.detail})" if outcome.detail else ""
        print(f"[{number}/{len(mutations)}] {outcome.verdict:<9} {where}  {mutation.pattern}  =>  "
              f"{mutation.replacement}{detail}  [{outcome.seconds:.0f} s]", flush=True)

    counts = {}
    for outcome in outcomes:
        counts[outcome.verdict] = counts.get(outcome.verdict, 0) + 1
    summary = ", ".join(f"{counts[v]} {v}" for v in
                        ("caught", "invisible", "survived", "not built", "error") if v in counts)
    lines = [f"{o.verdict:<9} {o.mutation.file}:{line_of(o.mutation)}  {o.mutation.pattern}  =>  "
             f"{o.mutation.replacement}" + (f"  ({o.detail})" if o.detail else "")
             for o in outcomes]
    report = "\n".join(lines + ["", f"{len(outcomes)} mutations: {summary}"]) + "\n"
    print("\n" + report, end="")
    for target in (scratch / "report.txt", args.report):
        if target is not None:
            target.write_text(report)
    bad = [o for o in outcomes if o.verdict in ("survived", "not built", "error")]
    return 1 if bad else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(130)
    except BrokenPipeError:
        sys.exit(0)  # the reader of a --list stopped early
