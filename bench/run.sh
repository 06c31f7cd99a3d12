#!/usr/bin/env bash
# Builds the benchmarks (RelWithDebInfo) and runs them, then prints the figures:
#   - speed: virtual time over real time of a TV scan, an ATSC scan (channels 2
#     to 69 of the built-in air) and one virtual hour of 8VSB tracking;
#   - one tuner status request: real time, bus time (the virtual time it spends
#     on the card's bus), and instructions counted by callgrind;
#   - how a request's cost grows with 1, 2, 4, 8 and 16 threads sending at once,
#     in the deterministic and the parallel scheduling mode;
#   - one hand-over of the run between two simulated threads, with the threads
#     on one shared processor and spread, and in the parallel mode;
#   - peak memory of a scan, each scan in a process of its own;
#   - tvcard itself: a whole ATSC scan, and watches of 60, 300 and 3600
#     virtual seconds, each a process of its own (bench/tvcard_runs.py);
#   - last, a table of the speed goals: each figure of this run beside its goal.
# Every ratio is taken from figures of the same run, so that a busy machine
# still compares with a quiet one.
#
# Usage: bench/run.sh [--quick] [--no-callgrind] [--profile]
#   --quick         one repetition, no callgrind
#   --no-callgrind  skip the instruction counts
#   --profile       also profile the ATSC scan under callgrind and print where
#                   its instructions go (a few minutes)
# Environment: TVCARD_BENCH_BUILD (build directory, default build-bench at the
# top of the tree), TVCARD_BENCH_REPETITIONS (default 3), JOBS (build jobs,
# default the number of processors).
# Exits non-zero only when a benchmark cannot be built or fails to run; a slow
# machine shows in the figures, not in the exit status.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TVCARD_BENCH_BUILD:-$root/build-bench}
repetitions=${TVCARD_BENCH_REPETITIONS:-3}
callgrind=1
profile=0

for arg in "$@"; do
    case $arg in
    --quick) repetitions=1; callgrind=0 ;;
    --no-callgrind) callgrind=0 ;;
    --profile) profile=1 ;;
    -h | --help) sed -n '2,27p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown option '$arg' (try --help)" >&2; exit 2 ;;
    esac
done

need() {
    command -v "$1" >/dev/null 2>&1 && return 0
    echo "run.sh: '$1' is missing; install Debian's $2 (apt-get install $2)" >&2
    exit 1
}
need cmake cmake
need ninja ninja-build
need python3 python3
if [ ! -x /usr/bin/time ]; then
    echo "run.sh: GNU time is missing (it takes tvcard's peak memory); install Debian's time" >&2
    exit 1
fi
if [ ! -e /usr/include/benchmark/benchmark.h ]; then
    echo "run.sh: Google Benchmark is missing; install Debian's libbenchmark-dev" >&2
    exit 1
fi
if [ $((callgrind + profile)) -gt 0 ] && ! command -v valgrind >/dev/null 2>&1; then
    if [ "$(id -u)" = 0 ]; then
        echo "installing valgrind for the instruction counts"
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq valgrind
    else
        echo "run.sh: valgrind is missing (apt-get install valgrind); no instruction counts" >&2
        callgrind=0
        profile=0
    fi
fi

mkdir -p "$build"
echo "== building in $build (RelWithDebInfo)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/bench-configure.log" 2>&1 ||
    { cat "$build/bench-configure.log"; exit 1; }
ninja -C "$build" -j "${JOBS:-$(nproc)}" tvcard_bench tvcard plimtor >"$build/bench-build.log" 2>&1 || { tail -50 "$build/bench-build.log"; exit 1; }

bench=$build/bench/tvcard_bench
results=$build/bench-results
rm -rf "$results"
mkdir -p "$results"
export TVCARD_IMAGE_DIR=$build/images

run() { # name filter [more options...]
    local name=$1 filter=$2
    shift 2
    "$bench" --benchmark_filter="$filter" --benchmark_out="$results/$name.json" \
        --benchmark_out_format=json "$@" >"$results/$name.txt" 2>&1 ||
        { cat "$results/$name.txt"; echo "run.sh: benchmark run '$name' failed" >&2; exit 1; }
}

echo "== speed, status requests and threads ($repetitions repetitions, interleaved)"
run speed '^BM_(TvScan/|AtscScan/|AtscTrackingHour|StatusRequest/|StatusRequestUntraced/|ConcurrentStatus|HandOver)' \
    --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true

echo "== memory: each scan in a process of its own"
run memory_tv '^BM_TvScan/'
run memory_atsc '^BM_AtscScan/'

echo "== tvcard: a scan and watches of 60, 300 and 3600 s, each a process of its own"
python3 "$root/bench/tvcard_runs.py" "$build/app/tvcard/tvcard" "$results/tvcard.json" "$repetitions"

if [ "$callgrind" = 1 ]; then
    echo "== instructions per status request (callgrind)"
    for state in 0 1 2; do
        valgrind --tool=callgrind --callgrind-out-file="$results/callgrind.status$state.%p" \
            "$bench" --benchmark_filter="^BM_StatusRequestCost/$state/" \
            --benchmark_out="$results/cost$state.json" --benchmark_out_format=json \
            >"$results/cost$state.txt" 2>&1 ||
            { cat "$results/cost$state.txt"; exit 1; }
    done
fi

if [ "$profile" = 1 ]; then
    echo "== profile of the ATSC scan (callgrind)"
    valgrind --tool=callgrind --callgrind-out-file="$results/callgrind.scan.%p" \
        "$bench" --benchmark_filter='^BM_AtscScan/' >"$results/profile.txt" 2>&1 ||
        { cat "$results/profile.txt"; exit 1; }
fi

echo
python3 "$root/bench/summary.py" "$results"
