// How the cost of a tuner status request grows with the number of simulated
// threads sending at once (1, 2, 4, 8, 16), in the deterministic and in the
// parallel scheduling mode. Each iteration starts the threads, each sends
// kRequestsPerThread requests, and joins them; the figures are per request.
// The driver serializes requests per device (its queue) and the bus
// (I2CBusMutex), so virtual time per request stays the bus time: what grows
// is the real time, through hand-overs between threads and contention.
#include "bench/bench_clock.h"
#include "bench/bench_machine.h"
#include "bench/bench_profile.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace bench {
namespace {

// Enough that starting and joining the threads (which on a busy machine waits
// for the OS to give the new thread a processor) is a small part of the figure.
constexpr unsigned kRequestsPerThread = 2000;

hk::SchedulingMode mode_of(const benchmark::State& state) {
    return state.range(1) ? hk::SchedulingMode::Parallel : hk::SchedulingMode::Deterministic;
}

void send_from_threads(const ks::Tuner& tuner, unsigned threads) {
    std::vector<std::unique_ptr<hk::SimThread>> senders;
    for (unsigned i = 0; i < threads; ++i)
        senders.push_back(std::make_unique<hk::SimThread>("sender " + std::to_string(i), [&tuner] {
            status_request_run(tuner, kRequestsPerThread);
        }));
    for (auto& sender : senders)
        sender->join();
}

void BM_ConcurrentStatus(benchmark::State& state) {
    const unsigned threads = unsigned(state.range(0));
    BootOptions options;
    options.scheduling = mode_of(state);
    auto booted = boot(options);
    ks::Tuner tuner = find_tuner();
    enter_state(*booted, tuner, TunerState::Tv);
    state.SetLabel(options.scheduling == hk::SchedulingMode::Parallel ? "parallel"
                                                                      : "deterministic");
    const std::uint64_t hand_overs_before = hk::hand_over_count();

    ClockSpan total;
    // Under callgrind the span "concurrent_status" holds exactly the requests'
    // instructions: run one case with --benchmark_min_time=0 and divide by
    // the requests it reports.
    profile_start();
    for (auto _ : state) {
        DualClock clock;
        send_from_threads(tuner, threads);
        const ClockSpan span = clock.elapsed();
        state.SetIterationTime(span.real_seconds);
        total.virtual_time += span.virtual_time;
        total.real_seconds += span.real_seconds;
        booted->card().trace().clear(); // keep the trace from growing across iterations
    }
    profile_stop("concurrent_status");

    const double requests = double(state.iterations()) * threads * kRequestsPerThread;
    state.SetItemsProcessed(std::int64_t(requests));
    state.counters["requests"] = requests;
    state.counters["real_ns"] = total.real_seconds * 1e9 / requests;
    state.counters["bus_us"] = double(total.virtual_time) / hk::kMicrosecond / requests;
    state.counters["speed"] = total.speed();
    state.counters["hand_overs"] = double(hk::hand_over_count() - hand_overs_before) / requests;
    booted->shutdown();
}
BENCHMARK(BM_ConcurrentStatus)
    ->ArgsProduct({{1, 2, 4, 8, 16}, {0, 1}})
    ->ArgNames({"threads", "parallel"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace bench
