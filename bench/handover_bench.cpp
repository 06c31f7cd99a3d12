// What one hand-over of the run costs in real time: two simulated threads
// ping-pong through two synchronization events, so that every wait blocks and
// hands the run to the other thread. In the deterministic mode the two are
// fibers of one OS thread (started with hk::SimThread), run with the single
// processor setting off and on (it matters only between OS threads), or two
// registered OS threads (hk::ThreadScope) on one shared processor, whose
// hand-over wakes the other OS thread; and in the parallel mode for comparison.
#include "platform/include/nt_kernel.h"
#include "platform/kernel/hk_core.h"
#include "platform/kernel/scheduling/scheduler_cpu.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <thread>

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

void serve(PingPong& events, unsigned round_trips) {
    for (unsigned i = 0; i < round_trips; ++i) {
        wait_for(events.ping);
        KeSetEvent(&events.pong, 0, FALSE);
    }
}

void ask(PingPong& events, unsigned round_trips) {
    for (unsigned i = 0; i < round_trips; ++i) {
        KeSetEvent(&events.ping, 0, FALSE);
        wait_for(events.pong);
    }
}

void ping_pong(PingPong& events, unsigned round_trips) {
    hk::SimThread server("pong", [&events, round_trips] { serve(events, round_trips); });
    hk::SimThread client("ping", [&events, round_trips] { ask(events, round_trips); });
    client.join();
    server.join();
}

// Each registers itself; the first to run waits (holding the run) until the
// other is in line, so that neither waits alone.
void ping_pong_on_os_threads(PingPong& events, unsigned round_trips) {
    auto both_in_line = [] {
        while (hk::live_thread_count() < 2)
            std::this_thread::yield();
    };
    std::thread server([&] {
        hk::ThreadScope scope("pong");
        both_in_line();
        serve(events, round_trips);
    });
    std::thread client([&] {
        hk::ThreadScope scope("ping");
        both_in_line();
        ask(events, round_trips);
    });
    client.join();
    server.join();
}

void BM_HandOver(benchmark::State& state) {
    const bool parallel = state.range(0) != 0;
    const bool one_cpu = state.range(1) != 0;
    const bool os_threads = state.range(2) != 0;
    hk::reset();
    hk::set_scheduling_mode(parallel ? hk::SchedulingMode::Parallel
                                     : hk::SchedulingMode::Deterministic);
    const bool single_cpu_before = hk::single_cpu();
    hk::set_single_cpu(one_cpu);
    state.SetLabel(std::string(parallel ? "parallel" : "deterministic") +
                   (os_threads ? ", registered OS threads" : "") +
                   (one_cpu && !parallel ? ", one cpu" : ""));
    PingPong events;
    KeInitializeEvent(&events.ping, SynchronizationEvent, FALSE);
    KeInitializeEvent(&events.pong, SynchronizationEvent, FALSE);

    std::uint64_t hand_overs = 0;
    double seconds = 0;
    for (auto _ : state) {
        const std::uint64_t before = hk::hand_over_count();
        const auto start = std::chrono::steady_clock::now();
        if (os_threads)
            ping_pong_on_os_threads(events, kRoundTrips);
        else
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
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({0, 1, 1})
    ->Args({1, 0, 0})
    ->ArgNames({"parallel", "single_cpu", "os_threads"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace bench
