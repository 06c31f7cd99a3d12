// What one hand-over of the run costs in real time: two simulated threads
// ping-pong through two synchronization events, so that every wait blocks and
// hands the run to the other thread. Run in the deterministic mode with the
// simulated threads on one shared processor and spread over all of them
// (single_cpu 1 and 0, same run), and in the parallel mode for comparison.
#include "platform/include/nt_kernel.h"
#include "platform/kernel/hk_core.h"
#include "platform/kernel/scheduling/scheduler_cpu.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>

namespace bench {
namespace {

constexpr unsigned kRoundTrips = 20000;

struct PingPong {
    KEVENT ping;
    KEVENT pong;
};

void wait_for(KEVENT& event) {
    if (KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr) != STATUS_SUCCESS)
        throw std::runtime_error("the ping-pong wait failed");
}

void ping_pong(PingPong& events, unsigned round_trips) {
    hk::SimThread server("pong", [&events, round_trips] {
        for (unsigned i = 0; i < round_trips; ++i) {
            wait_for(events.ping);
            KeSetEvent(&events.pong, 0, FALSE);
        }
    });
    hk::SimThread client("ping", [&events, round_trips] {
        for (unsigned i = 0; i < round_trips; ++i) {
            KeSetEvent(&events.ping, 0, FALSE);
            wait_for(events.pong);
        }
    });
    client.join();
    server.join();
}

void BM_HandOver(benchmark::State& state) {
    const bool parallel = state.range(0) != 0;
    const bool one_cpu = state.range(1) != 0;
    hk::reset();
    hk::set_scheduling_mode(parallel ? hk::SchedulingMode::Parallel
                                     : hk::SchedulingMode::Deterministic);
    const bool single_cpu_before = hk::single_cpu();
    hk::set_single_cpu(one_cpu);
    state.SetLabel(std::string(parallel ? "parallel" : "deterministic") +
                   (one_cpu && !parallel ? ", one cpu" : ""));
    PingPong events;
    KeInitializeEvent(&events.ping, SynchronizationEvent, FALSE);
    KeInitializeEvent(&events.pong, SynchronizationEvent, FALSE);

    std::uint64_t hand_overs = 0;
    double seconds = 0;
    for (auto _ : state) {
        const std::uint64_t before = hk::hand_over_count();
        const auto start = std::chrono::steady_clock::now();
        ping_pong(events, kRoundTrips);
        const std::chrono::duration<double> span = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(span.count());
        seconds += span.count();
        hand_overs += hk::hand_over_count() - before;
    }
    state.counters["hand_overs"] = double(hand_overs) / double(state.iterations());
    state.counters["ns_per_hand_over"] = hand_overs != 0 ? seconds * 1e9 / double(hand_overs) : 0;
    hk::set_single_cpu(single_cpu_before);
    hk::reset();
}
BENCHMARK(BM_HandOver)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->ArgNames({"parallel", "single_cpu"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace bench
