// Whole scans of channels 2 to 69 of the built-in air, in TV and in ATSC mode:
// how much virtual time a second of real time buys (speed = virtual seconds
// over real seconds, both measured over the same scan), what the scan made on
// the bus, and what it cost in memory.
#include "bench/bench_clock.h"
#include "bench/bench_machine.h"
#include "bench/bench_profile.h"
#include "bench/bench_scan.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace bench {
namespace {

constexpr double kMiB = 1024.0;

void run_scan(benchmark::State& state, ULONG mode, const char* profile_span) {
    ScanSettings settings;
    settings.mode = mode;
    ClockSpan total;
    ScanResult last;
    std::size_t accesses = 0;
    std::size_t transactions = 0;
    std::uint64_t hand_overs = 0;
    long rss_growth = 0;
    long peak_rss = 0;
    unsigned scans = 0;

    for (auto _ : state) {
        const long rss_before = current_rss_kib();
        auto booted = boot();
        ks::Tuner tuner = find_tuner();
        booted->card().trace().clear(); // count the scan's own traffic
        const std::uint64_t hand_overs_before = hk::hand_over_count();

        const bool first = scans == 0;
        if (first)
            profile_start();
        DualClock clock;
        last = scan(*booted, tuner, settings);
        const ClockSpan span = clock.elapsed();
        if (first)
            profile_stop(profile_span);
        ++scans;
        state.SetIterationTime(span.real_seconds);

        // Memory first: counting the trace below copies it. The first scan of
        // the process shows what a scan takes; later ones reuse what the
        // allocator kept, and find the high-water mark of the copies.
        rss_growth = std::max(rss_growth, current_rss_kib() - rss_before);
        if (peak_rss == 0)
            peak_rss = peak_rss_kib();
        total.virtual_time += span.virtual_time;
        total.real_seconds += span.real_seconds;
        hand_overs += hk::hand_over_count() - hand_overs_before;
        accesses += booted->card().trace().access_count();
        transactions += booted->card().trace().transaction_count();
        booted->shutdown();
    }

    state.counters["speed"] = total.speed();
    state.counters["virtual_s"] = total.virtual_seconds() / scans;
    state.counters["channels"] = double(last.channels.size());
    state.counters["pll_locks"] = last.pll_locks;
    state.counters["signals"] = last.signals;
    state.counters["slowest_signal_ms"] = double(last.slowest_signal) / hk::kMillisecond;
    state.counters["requests"] = last.status_requests;
    state.counters["bus_accesses"] = double(accesses) / scans;
    state.counters["transactions"] = double(transactions) / scans;
    state.counters["hand_overs"] = double(hand_overs) / scans;
    state.counters["rss_growth_MiB"] = double(rss_growth) / kMiB;
    state.counters["peak_rss_MiB"] = double(peak_rss) / kMiB;
}

void BM_TvScan(benchmark::State& state) {
    run_scan(state, KSPROPERTY_TUNER_MODE_TV, "tv_scan");
}
BENCHMARK(BM_TvScan)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AtscScan(benchmark::State& state) {
    run_scan(state, KSPROPERTY_TUNER_MODE_ATSC, "atsc_scan");
}
BENCHMARK(BM_AtscScan)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace bench
