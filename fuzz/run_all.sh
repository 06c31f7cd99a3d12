#!/bin/sh
# Builds the fuzz targets with clang, AddressSanitizer, UndefinedBehaviorSanitizer
# and libFuzzer, and runs each for a bounded time from its kept corpus in
# fuzz/corpus/<target>/. New inputs go to <build>/fuzz-corpus/<target>/; a crash
# leaves its input in <build>/fuzz-artifacts/ and fails the run. Each target
# reports its coverage (libFuzzer's final stats: cov, ft, corpus size).
#
#   fuzz/run_all.sh [build-dir] [seconds-per-target]
#
# Defaults: build-fuzz next to the source tree, 20 seconds. FUZZ_TARGETS, when
# set, names the targets to run (space separated); FUZZ_JOBS caps the build's
# parallel jobs. FUZZ_MERGE=1 merges what a
# run found into the kept corpus afterwards (-merge=1: only inputs that add
# coverage, the smallest first), so longer runs grow it (make fuzz-long).
set -eu

source_dir=$(cd "$(dirname "$0")/.." && pwd)
# Extra compile flags for the fuzz build, when a run needs them.
TVCARD_FUZZ_EXTRA_FLAGS=${TVCARD_FUZZ_EXTRA_FLAGS:-}
build_dir=${1:-$source_dir/../build-fuzz}
seconds=${2:-20}

cmake -S "$source_dir" -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTVCARD_FUZZ=ON -DTVCARD_SANITIZE=address \
    -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $TVCARD_FUZZ_EXTRA_FLAGS" >/dev/null
ninja -C "$build_dir" ${FUZZ_JOBS:+-j "$FUZZ_JOBS"} fuzzers

targets=${FUZZ_TARGETS:-$(cd "$build_dir/fuzz" && ls fuzz_* 2>/dev/null | grep -v '\.' || true)}
if [ -z "$targets" ]; then
    echo "no fuzz targets were built" >&2
    exit 1
fi

export TVCARD_IMAGE_DIR="$build_dir/images"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

# The kept corpus, minimized: the hand-written seeds (named by what they
# are) stay; the inputs named by their SHA-1, as libFuzzer names them, are
# replaced by the smallest set that covers what the kept corpus and this
# run's finds cover together (-merge=1 into an empty folder).
merge_corpus() {
    target=$1 seeds=$2 found=$3 max_len=$4
    minimized=$(mktemp -d)
    mkdir -p "$seeds"
    if ! "$build_dir/fuzz/$target" -merge=1 -max_len="$max_len" -timeout=10 -rss_limit_mb=4096 \
        "$minimized" "$seeds" "$found" >"$build_dir/fuzz-$target-merge.log" 2>&1; then
        tail -n 20 "$build_dir/fuzz-$target-merge.log"
        rm -rf "$minimized"
        return 1
    fi
    hand_written=""
    for file in "$seeds"/*; do
        [ -f "$file" ] || continue
        if basename "$file" | grep -Eq '^[0-9a-f]{40}$'; then
            rm -f "$file"
        else
            hand_written="$hand_written $(sha1sum <"$file" | cut -c1-40)"
        fi
    done
    for file in "$minimized"/*; do
        [ -f "$file" ] || continue
        case " $hand_written " in
        *" $(basename "$file") "*) ;;
        *) mv "$file" "$seeds/" ;;
        esac
    done
    rm -rf "$minimized"
    echo "   kept corpus: $(ls "$seeds" | wc -l) inputs"
}

artifacts="$build_dir/fuzz-artifacts"
mkdir -p "$artifacts"
failed=""
for target in $targets; do
    corpus="$build_dir/fuzz-corpus/$target"
    seeds="$source_dir/fuzz/corpus/$target"
    mkdir -p "$corpus"
    # The driver targets keep one kernel and one image for the whole run, whose
    # records grow by design; what the driver leaks is their own check.
    case $target in
    fuzz_tuner_* | fuzz_xbar_* | fuzz_demod_*) leaks=0 ;;
    *) leaks=1 ;;
    esac
    export ASAN_OPTIONS="detect_leaks=$leaks:abort_on_error=1"
    # Text readers get inputs long enough for deeply nested files.
    case $target in
    fuzz_fault_plan | fuzz_air_json | fuzz_reg_file | fuzz_inf | fuzz_tvcard_script) max_len=262144 ;;
    fuzz_trace_writers | fuzz_command_line) max_len=16384 ;;
    *) max_len=4096 ;;
    esac
    echo "== $target ($seconds s)"
    set -- "$corpus"
    [ -d "$seeds" ] && set -- "$corpus" "$seeds"
    if ! "$build_dir/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$artifacts/$target-" "$@" \
        >"$build_dir/fuzz-$target.log" 2>&1; then
        tail -n 40 "$build_dir/fuzz-$target.log"
        failed="$failed $target"
    else
        grep -E "^#[0-9]+ +DONE|^stat::number_of_executed_units|^stat::new_units_added" \
            "$build_dir/fuzz-$target.log" || true
        if [ "${FUZZ_MERGE:-0}" = 1 ]; then
            merge_corpus "$target" "$seeds" "$corpus" "$max_len" || failed="$failed $target(merge)"
        fi
    fi
done

if [ -n "$failed" ]; then
    echo "fuzz targets that failed:$failed (inputs in $artifacts)" >&2
    exit 1
fi
echo "all fuzz targets ran clean"
