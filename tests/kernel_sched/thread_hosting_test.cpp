// Where simulated threads run in the deterministic mode: the threads the
// kernel starts are fibers on the OS thread of the thread that started them,
// registered OS threads take turns with them, and each keeps its own state
// (identity, IRQL, held locks) across every switch.
#include "tests/kernel_sched/kernel_fixture.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kernel_test {
namespace {

using Log = std::vector<std::string>;

void wait_for(KEVENT& event) {
    ASSERT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
}

// Waits, outside virtual time, until `count` simulated threads exist: an OS
// thread that registers itself joins the line only once it gets that far.
void await_live_threads(std::size_t count) {
    while (hk::live_thread_count() < count)
        std::this_thread::yield();
}

class ThreadHosting : public KernelTest {
  protected:
    void note(const std::string& what) { log_.push_back(what + "@" + std::to_string(now_ms())); }
    Log log_;
};

TEST_F(ThreadHosting, EachThreadKeepsItsIdentityIrqlAndLocksAcrossSwitches) {
    FAST_MUTEX mutex;
    ExInitializeFastMutex(&mutex);
    std::vector<std::string> seen;
    auto look = [&seen](const std::string& when) {
        seen.push_back(when + ": " + hk::current_thread_name() + " at " +
                       std::to_string(KeGetCurrentIrql()));
    };
    PKTHREAD holder_record = nullptr;
    hk::SimThread holder("holder", [&] {
        holder_record = KeGetCurrentThread();
        ExAcquireFastMutex(&mutex);
        look("holder before");
        // Bus time at APC_LEVEL hands the run to the other thread.
        hk::spend_time(2 * hk::kMillisecond);
        look("holder after");
        EXPECT_EQ(KeGetCurrentThread(), holder_record);
        ExReleaseFastMutex(&mutex);
        look("holder released");
    });
    hk::SimThread other("other", [&] {
        look("other");
        EXPECT_NE(KeGetCurrentThread(), holder_record);
        KIRQL old = 0;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        look("other raised");
        KeLowerIrql(old);
    });
    holder.join();
    other.join();
    look("main");
    EXPECT_EQ(seen,
              (std::vector<std::string>{"holder before: holder at 1", "other: other at 0",
                                        "other raised: other at 2", "holder after: holder at 1",
                                        "holder released: holder at 0", "main: main at 0"}));
}

// Registered OS threads pass the run among themselves and to a fiber in a
// ring: every hand-over crosses from one OS thread to another, in a fixed order.
TEST_F(ThreadHosting, RegisteredOsThreadsAndFibersTakeTurnsInAFixedOrder) {
    constexpr int kMembers = 3;
    constexpr int kRounds = 3;
    KEVENT turn[kMembers + 1];
    for (auto& event : turn)
        KeInitializeEvent(&event, SynchronizationEvent, FALSE);
    auto member = [&](int index) {
        for (int round = 0; round < kRounds; ++round) {
            wait_for(turn[index]);
            note(hk::current_thread_name() + " " + std::to_string(round));
            sleep_ms(1);
            KeSetEvent(&turn[(index + 1) % (kMembers + 1)], 0, FALSE);
        }
    };
    std::vector<std::thread> os_threads;
    for (int i = 0; i < kMembers; ++i)
        os_threads.emplace_back([&, i] {
            hk::ThreadScope scope("os " + std::to_string(i));
            member(i);
        });
    await_live_threads(kMembers + 1);
    hk::SimThread fiber("fiber", [&] { member(kMembers); });
    KeSetEvent(&turn[0], 0, FALSE);
    fiber.join();
    for (auto& thread : os_threads)
        thread.join();
    Log expected;
    for (int round = 0; round < kRounds; ++round)
        for (int i = 0; i <= kMembers; ++i)
            expected.push_back((i < kMembers ? "os " + std::to_string(i) : std::string("fiber")) +
                               " " + std::to_string(round) + "@" +
                               std::to_string(round * (kMembers + 1) + i));
    EXPECT_EQ(log_, expected);
}

// A thread started by a registered thread that leaves the simulation first
// (a loader's scope, say) runs on to its end on another OS thread.
TEST_F(ThreadHosting, ThreadsStartedByARegisteredThreadOutliveIt) {
    KEVENT go;
    KeInitializeEvent(&go, SynchronizationEvent, FALSE);
    std::unique_ptr<hk::SimThread> worker;
    std::thread visitor([&] {
        hk::ThreadScope scope("visitor");
        worker = std::make_unique<hk::SimThread>("worker", [&] {
            wait_for(go);
            note("worker woken");
            sleep_ms(5);
            note("worker done");
        });
        note("visitor leaves");
    });
    await_live_threads(2);
    sleep_ms(1);
    visitor.join();
    EXPECT_EQ(hk::live_thread_count(), 2u);
    KeSetEvent(&go, 0, FALSE);
    worker->join();
    note("main joined");
    EXPECT_EQ(log_, (Log{"visitor leaves@0", "worker woken@1", "worker done@6", "main joined@6"}));
}

// Two hand-overs per round trip through a pair of events, whoever hosts the
// threads: the same count and the same clock on every run.
TEST_F(ThreadHosting, AHandOverIsCountedTheSameFromAFiberAsFromARegisteredThread) {
    auto ping_pong = [] {
        KEVENT ping;
        KEVENT pong;
        KeInitializeEvent(&ping, SynchronizationEvent, FALSE);
        KeInitializeEvent(&pong, SynchronizationEvent, FALSE);
        const std::uint64_t before = hk::hand_over_count();
        hk::SimThread server("pong", [&] {
            for (int i = 0; i < 100; ++i) {
                wait_for(ping);
                KeSetEvent(&pong, 0, FALSE);
            }
        });
        for (int i = 0; i < 100; ++i) {
            KeSetEvent(&ping, 0, FALSE);
            wait_for(pong);
        }
        server.join();
        return hk::hand_over_count() - before;
    };
    const std::uint64_t on_main = ping_pong();
    std::uint64_t from_a_fiber = 0;
    hk::SimThread host("host", [&] { from_a_fiber = ping_pong(); });
    host.join();
    EXPECT_EQ(on_main, 200u);
    EXPECT_EQ(from_a_fiber, on_main);
}

} // namespace
} // namespace kernel_test
