#!/usr/bin/env python3
"""Runs the packaged alvenor.exe (x64) under Debian's wine, headless, with
the recording newdev.dll of this folder in place of the system's, and checks
what the installer asked the Plug and Play installer to do:

  all three INFs         four installs in order, INSTALLFLAG_FORCE, no parent
                         window, a reboot flag; exit code 0
  a missing INF          the run stops there (sedrin.inf missing: nothing;
                         plimtor.inf missing: the two capture installs only)
  a failing install      the run stops after it; the audio function is not
                         tried after the video function failed
  the separator rule     from a drive root "R:\\sedrin.inf", from a folder
                         exactly one backslash before the INF name
  two instances at once  the second, started while the first waits inside
                         its first install, installs nothing and exits 0; the
                         first then finishes; a third, started after both,
                         installs again
  checksums              wine's imagehlp agrees with checks/pe_checksum.py on
                         every driver image

    run_wine_tests.py --wine WINE --package DIR --helpers DIR --work DIR
                      [--images SYS...]

Each case prints "ok" or "FAILED" with what differed; exit 1 on any failure.
"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import time

# The helper modules are imported from the source tree: leave no bytecode there.
sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "checks"))

import pe_checksum  # noqa: E402

VIDEO_ID = "PCI\\VEN_109E&DEV_036E&SUBSYS_4C7B0A13"
AUDIO_ID = "PCI\\VEN_109E&DEV_0878&SUBSYS_4C7B0A13"
TUNER_ID = "STREAM\\plimtor.philips"
XBAR_ID = "STREAM\\vandik.boardmux"
INSTALLFLAG_FORCE = "1"
RUN_LIMIT_S = 120  # a hung wine process fails its case instead of the whole run
ROOT_DRIVE = "r:"


def dos_path(path: pathlib.Path) -> str:
    """The path as wine's default Z: drive (the Unix root) names it."""
    return "Z:" + str(path).replace("/", "\\")


class Wine:
    def __init__(self, wine: str, work: pathlib.Path):
        self.wine = wine
        self.prefix = work / "prefix"
        self.env = dict(os.environ, WINEPREFIX=str(self.prefix), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="newdev=n")
        self.env.pop("DISPLAY", None)  # headless: alvenor shows no window

    def boot(self) -> None:
        if not (self.prefix / "system.reg").exists():
            subprocess.run([self.wine, "wineboot", "--init"], env=self.env, capture_output=True,
                           timeout=300, check=False)
            subprocess.run([self.wine.replace("wine64", "wineserver"), "-w"], env=self.env,
                           capture_output=True, timeout=300, check=False)

    def map_drive(self, letter: str, target: pathlib.Path) -> None:
        link = self.prefix / "dosdevices" / letter
        if link.is_symlink() or link.exists():
            link.unlink()
        link.symlink_to(target)

    def start(self, args: list, cwd: pathlib.Path, extra_env: dict) -> subprocess.Popen:
        return subprocess.Popen([self.wine, *args], cwd=cwd, env={**self.env, **extra_env},
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


class Case:
    def __init__(self, wine: Wine, work: pathlib.Path, package: pathlib.Path, helpers: pathlib.Path,
                 name: str, infs=("sedrin.inf", "plimtor.inf", "vandik.inf")):
        self.wine = wine
        self.dir = work / name
        shutil.rmtree(self.dir, ignore_errors=True)
        self.dir.mkdir(parents=True)
        for item in package.iterdir():
            if item.suffix.lower() != ".inf" or item.name in infs:
                shutil.copy(item, self.dir)
        shutil.copy(helpers / "newdev.dll", self.dir)
        self.log = work / f"{name}.log"
        self.log.unlink(missing_ok=True)
        self.env = {"ALVENOR_RECORD": dos_path(self.log)}

    def start(self, args=None, extra_env=None) -> subprocess.Popen:
        return self.wine.start(args or ["alvenor.exe"], self.dir, {**self.env, **(extra_env or {})})

    def run(self, args=None, extra_env=None) -> int:
        process = self.start(args, extra_env)
        try:
            process.communicate(timeout=RUN_LIMIT_S)
        except subprocess.TimeoutExpired:
            process.kill()
            return -1
        return process.returncode

    def events(self) -> list:
        if not self.log.exists():
            return []
        return [line.split("|") for line in self.log.read_text().splitlines() if line]

    def calls(self, pid=None) -> list:
        """(hardware id, INF path, flags, parent, reboot flag) of each recorded call."""
        return [tuple(e[3:8]) for e in self.events() if e[0] == "call" and (pid is None or e[1] == pid)]

    def inf(self, name: str) -> str:
        return dos_path(self.dir) + "\\" + name


class Results:
    def __init__(self):
        self.failed = []

    def expect(self, name: str, got, expected) -> None:
        if got == expected:
            print(f"ok      {name}")
        else:
            print(f"FAILED  {name}\n        got      {got}\n        expected {expected}")
            self.failed.append(name)


def install(hardware_id: str, inf: str) -> tuple:
    return (hardware_id, inf, INSTALLFLAG_FORCE, "no-parent", "reboot-flag")


def full_run(inf) -> list:
    return [install(VIDEO_ID, inf("sedrin.inf")), install(AUDIO_ID, inf("sedrin.inf")),
            install(TUNER_ID, inf("plimtor.inf")), install(XBAR_ID, inf("vandik.inf"))]


def test_inf_cases(r: Results, make_case) -> None:
    case = make_case("all_infs")
    r.expect("all INFs: exit code", case.run(), 0)
    r.expect("all INFs: four installs in order, one backslash", case.calls(), full_run(case.inf))

    case = make_case("no_sedrin", infs=("plimtor.inf", "vandik.inf"))
    r.expect("sedrin.inf missing: exit code", case.run(), 0)
    r.expect("sedrin.inf missing: nothing installed", case.calls(), [])

    case = make_case("no_plimtor", infs=("sedrin.inf", "vandik.inf"))
    r.expect("plimtor.inf missing: exit code", case.run(), 0)
    r.expect("plimtor.inf missing: the capture driver for both functions, then stop", case.calls(),
             full_run(case.inf)[:2])

    case = make_case("no_vandik", infs=("sedrin.inf", "plimtor.inf"))
    r.expect("vandik.inf missing: exit code", case.run(), 0)
    r.expect("vandik.inf missing: three installs", case.calls(), full_run(case.inf)[:3])


def test_failing_installs(r: Results, make_case) -> None:
    for failing, expected_calls in ((1, 1), (2, 2), (3, 3), (4, 4)):
        case = make_case(f"fail_call_{failing}")
        code = case.run(extra_env={"ALVENOR_FAIL_CALL": str(failing)})
        r.expect(f"install {failing} fails: exit code", code, 0)
        r.expect(f"install {failing} fails: the run stops after it", case.calls(),
                 full_run(case.inf)[:expected_calls])


def test_drive_root(r: Results, make_case, wine: Wine) -> None:
    case = make_case("drive_root")
    wine.map_drive(ROOT_DRIVE, case.dir)
    root = ROOT_DRIVE.upper() + "\\"
    code = case.run(["start", "/wait", "/d", root, root + "alvenor.exe"])
    r.expect("from a drive root: exit code", code, 0)
    r.expect("from a drive root: no second separator", case.calls(),
             full_run(lambda name: root + name))


def wait_for_hold(case: Case, process: subprocess.Popen) -> str:
    """The first instance's process id once it waits inside its first install."""
    deadline = time.monotonic() + RUN_LIMIT_S
    while time.monotonic() < deadline and process.poll() is None:
        holds = [e for e in case.events() if e[0] == "hold"]
        if holds:
            return holds[0][1]
        time.sleep(0.05)
    return ""


def test_two_instances(r: Results, make_case) -> None:
    case = make_case("two_instances")
    release = case.dir.parent / "two_instances.release"
    release.unlink(missing_ok=True)
    first = case.start(extra_env={"ALVENOR_HOLD": dos_path(release)})
    first_pid = wait_for_hold(case, first)
    r.expect("two instances: the first waits inside its first install", bool(first_pid), True)

    second_code = case.run()
    r.expect("two instances: the second exits with 0", second_code, 0)
    others = [e for e in case.events() if e[0] == "call" and e[1] != first_pid]
    r.expect("two instances: the second installs nothing", others, [])

    release.touch()
    try:
        first.communicate(timeout=RUN_LIMIT_S)
    except subprocess.TimeoutExpired:
        first.kill()
    r.expect("two instances: the first exits with 0", first.returncode, 0)
    r.expect("two instances: the first installs all four", case.calls(first_pid),
             full_run(case.inf))

    before = len(case.calls())
    r.expect("after both ended: a new run exits with 0", case.run(), 0)
    r.expect("after both ended: a new run installs again", case.calls()[before:],
             full_run(case.inf))


def test_checksums(r: Results, wine: Wine, helpers: pathlib.Path, work: pathlib.Path, images: list) -> None:
    if not images:
        return
    probe = wine.start([str(helpers / "checksum_probe.exe"), *[dos_path(p) for p in images]], work, {})
    output, _ = probe.communicate(timeout=RUN_LIMIT_S)
    seen = {}
    for line in output.splitlines():
        words = line.split()
        if len(words) == 3:
            seen[words[0]] = (int(words[1], 16), int(words[2], 16))
    for image in images:
        data = image.read_bytes()
        ours = pe_checksum.compute_checksum(data, pe_checksum.checksum_field_offset(data))
        r.expect(f"checksum of {image.parent.parent.name}/{image.name}: imagehlp stored, imagehlp sum, ours",
                 seen.get(dos_path(image)), (ours, ours))


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--wine", required=True)
    parser.add_argument("--package", required=True, type=pathlib.Path)
    parser.add_argument("--helpers", required=True, type=pathlib.Path)
    parser.add_argument("--work", required=True, type=pathlib.Path)
    parser.add_argument("--images", nargs="*", default=[], type=pathlib.Path)
    args = parser.parse_args()

    args.work.mkdir(parents=True, exist_ok=True)
    wine = Wine(args.wine, args.work.resolve())
    wine.boot()

    def make_case(name, **kwargs):
        return Case(wine, args.work.resolve(), args.package, args.helpers, name, **kwargs)

    results = Results()
    test_inf_cases(results, make_case)
    test_failing_installs(results, make_case)
    test_drive_root(results, make_case, wine)
    test_two_instances(results, make_case)
    test_checksums(results, wine, args.helpers, args.work.resolve(),
                   [p.resolve() for p in args.images if p.name in ("plimtor.sys", "vandik.sys")])
    if results.failed:
        print(f"{len(results.failed)} wine case(s) FAILED")
        return 1
    print("wine cases passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
