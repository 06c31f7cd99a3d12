// What one KSPROPERTY_TUNER_STATUS get costs on its whole road (ksclient, the
// class driver's checks, the driver's queue and dispatch, the bus-access
// library, the capture driver model and the chips), set against the bus time
// the same request spends on the card's bus at its clock rates (the virtual
// time it takes). speed = virtual time over real time of the same requests.
//
// BM_StatusRequestCost runs a fixed count of requests once, between the
// profile marks: under valgrind --tool=callgrind its dump "status_requests"
// holds the instructions of exactly those requests (bench/run.sh divides).
#include "bench/bench_clock.h"
#include "bench/bench_machine.h"
#include "bench/bench_profile.h"

#include <benchmark/benchmark.h>

namespace bench {
namespace {

constexpr unsigned kCostRequests = 2000;

TunerState state_of(const benchmark::State& state) {
    return static_cast<TunerState>(state.range(0));
}

void BM_StatusRequest(benchmark::State& state) {
    auto booted = boot();
    ks::Tuner tuner = find_tuner();
    enter_state(*booted, tuner, state_of(state));
    state.SetLabel(tuner_state_name(state_of(state)));
    booted->card().trace().clear();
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
BENCHMARK(BM_StatusRequest)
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
