// One virtual hour of 8VSB tracking at the tracking thread's default period
// (TrackingTimeMilliSec 250 on the built-in card) on the strongest station of
// the built-in air: how fast the hour runs, what it put on the bus, and how
// much the process grew meanwhile.
#include "bench/bench_clock.h"
#include "bench/bench_machine.h"
#include "bench/bench_profile.h"
#include "bench/bench_scan.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace bench {
namespace {

constexpr unsigned kStrongStation = 14; // KCCC-DT, 8VSB on the outside connector
constexpr hk::VirtualTime kHour = 3600 * hk::kSecond;

void BM_AtscTrackingHour(benchmark::State& state) {
    ClockSpan total;
    std::size_t accesses = 0;
    std::uint64_t hand_overs = 0;
    long rss_growth = 0;
    bool locked_at_end = true;

    for (auto _ : state) {
        auto booted = boot();
        ks::Tuner tuner = find_tuner();
        ScanSettings settings;
        settings.mode = KSPROPERTY_TUNER_MODE_ATSC;
        set_mode(tuner, settings.mode);
        ScanResult tuned;
        if (!tune_channel(*booted, tuner, settings, kStrongStation, tuned).signal)
            throw std::runtime_error("the strong station gives no signal");
        booted->card().trace().clear();
        const std::uint64_t hand_overs_before = hk::hand_over_count();
        const long rss_before = current_rss_kib();

        profile_start();
        DualClock clock;
        booted->run_for(kHour);
        const ClockSpan span = clock.elapsed();
        profile_stop("tracking_hour");
        state.SetIterationTime(span.real_seconds);

        total.virtual_time += span.virtual_time;
        total.real_seconds += span.real_seconds;
        rss_growth = std::max(rss_growth, current_rss_kib() - rss_before);
        hand_overs += hk::hand_over_count() - hand_overs_before;
        accesses += booted->card().trace().access_count(); // all of them, the dropped ones too
        locked_at_end = locked_at_end && status_request_once(tuner).SignalStrength == 100;
        booted->shutdown();
    }

    const double hours = double(state.iterations());
    state.counters["speed"] = total.speed();
    state.counters["real_s_per_hour"] = total.real_seconds / hours;
    state.counters["bus_accesses"] = double(accesses) / hours;
    state.counters["hand_overs"] = double(hand_overs) / hours;
    state.counters["rss_growth_MiB"] = double(rss_growth) / 1024.0;
    state.counters["locked_at_end"] = locked_at_end ? 1 : 0;
}
BENCHMARK(BM_AtscTrackingHour)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace bench
