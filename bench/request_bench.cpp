// What one KSPROPERTY_TUNER_STATUS get costs on its whole road (ksclient, the
// class driver's checks, the driver's queue and dispatch, the bus-access
// library, the capture driver model and the chips), set against the bus time
// the same request spends on the card's bus at its clock rates (the virtual
// time it takes). speed = virtual time over real time of the same requests.
//
// BM_StatusRequest keeps the whole trace up to the card's default limit, as a
// traced run does: its figures include the recorder's growth (fresh pages,
// a trace far larger than the caches). BM_StatusRequestUntraced keeps what
// tvcard keeps when it writes no trace, so its figures are the request's own
// road as a user's status or watch pays it.
//
// BM_StatusRequestCost runs a fixed count of requests once, between the
// profile marks: under valgrind --tool=callgrind its dump "status_requests"
// holds the instructions of exactly those requests (bench/run.sh divides).
#include "bench/bench_clock.h"
#include "bench/bench_machine.h"
#include "bench/bench_profile.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <optional>

namespace bench {
namespace {

constexpr unsigned kCostRequests = 2000;
// The records of each kind tvcard keeps when it writes no trace (app.cpp).
constexpr std::size_t kTvcardUntracedLimit = 1'024;

TunerState state_of(const benchmark::State& state) {
    return static_cast<TunerState>(state.range(0));
}

// Requests in a row with the trace keeping at most `trace_limit` records of
// each kind (none given: the card's default).
void status_requests(benchmark::State& state, std::optional<std::size_t> trace_limit) {
    auto booted = boot();
    ks::Tuner tuner = find_tuner();
    enter_state(*booted, tuner, state_of(state));
    state.SetLabel(tuner_state_name(state_of(state)));
    booted->card().trace().clear();
    if (trace_limit)
        booted->card().trace().set_limit(*trace_limit);
    const std::uint64_t hand_overs_before = hk::hand_over_count();

    DualClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(status_request_once(tuner));
    const ClockSpan span = clock.elapsed();

    const double requests = double(state.iterations());
    state.counters["bus_us"] = double(span.virtual_time) / hk::kMicrosecond / requests;
    state.counters["speed"] = span.speed();
    state.counters["bus_accesses"] = double(booted->card().trace().access_count()) / requests;
    state.counters["hand_overs"] = double(hk::hand_over_count() - hand_overs_before) / requests;
    booted->card().trace().clear();
    booted->shutdown();
}

void BM_StatusRequest(benchmark::State& state) {
    status_requests(state, std::nullopt);
}
BENCHMARK(BM_StatusRequest)
    ->Arg(int(TunerState::Tv))
    ->Arg(int(TunerState::AtscIdle))
    ->Arg(int(TunerState::AtscTracking));

void BM_StatusRequestUntraced(benchmark::State& state) {
    status_requests(state, kTvcardUntracedLimit);
}
BENCHMARK(BM_StatusRequestUntraced)
    ->Arg(int(TunerState::Tv))
    ->Arg(int(TunerState::AtscIdle))
    ->Arg(int(TunerState::AtscTracking));

void BM_StatusRequestCost(benchmark::State& state) {
    auto booted = boot();
    ks::Tuner tuner = find_tuner();
    enter_state(*booted, tuner, state_of(state));
    state.SetLabel(tuner_state_name(state_of(state)));
    // A few requests first, so that the counted ones find everything warm.
    status_request_run(tuner, 16);

    DualClock clock;
    for (auto _ : state) {
        profile_start();
        status_request_run(tuner, kCostRequests);
        profile_stop("status_requests");
    }
    const ClockSpan span = clock.elapsed();

    const double requests = double(state.iterations()) * kCostRequests;
    state.counters["requests"] = requests;
    state.counters["bus_us"] = double(span.virtual_time) / hk::kMicrosecond / requests;
    state.counters["real_ns"] = span.real_seconds * 1e9 / requests;
    booted->shutdown();
}
BENCHMARK(BM_StatusRequestCost)
    ->Arg(int(TunerState::Tv))
    ->Arg(int(TunerState::AtscIdle))
    ->Arg(int(TunerState::AtscTracking))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
