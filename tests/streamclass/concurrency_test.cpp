// Requests delivered from several simulated threads at once: with the class
// driver's synchronization off (the drivers' choice) they are all in the
// minidriver together; with it on, one at a time per device.
#include "tests/streamclass/class_driver_fixture.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace sctest {
namespace {

class ConcurrencyTest : public ClassDriverTest {
  protected:
    struct Outcome {
        NTSTATUS status = STATUS_UNSUCCESSFUL;
        ULONG value = 0;
        hk::VirtualTime finished = 0;
        std::string completed_by;
    };

    Outcome slow_get(sc::Adapter& adapter) {
        KSPROPERTY property{};
        ULONG value = 0;
        Outcome outcome;
        sc::Reply reply = adapter.get_property(FIXTURE_PROPSET_MAIN, FIXTURE_PROP_SLOW, &property,
                                               sizeof property, &value, sizeof value);
        outcome.status = reply.status;
        outcome.completed_by = reply.completed_by;
        outcome.value = value;
        outcome.finished = hk::now();
        return outcome;
    }

    std::vector<Outcome> two_at_once(sc::Adapter& adapter) {
        std::vector<Outcome> outcomes(2);
        {
            hk::SimThread a("app-a", [&] { outcomes[0] = slow_get(adapter); });
            hk::SimThread b("app-b", [&] { outcomes[1] = slow_get(adapter); });
            a.join();
            b.join();
        }
        return outcomes;
    }
};

TEST_F(ConcurrencyTest, WithoutSynchronizationBothRequestsAreInTheMinidriverAtOnce) {
    sc::Adapter& adapter = start({{"FixtureDelayMs", 10}});
    const hk::VirtualTime begin = hk::now();
    std::vector<Outcome> outcomes = two_at_once(adapter);
    for (const Outcome& outcome : outcomes) {
        EXPECT_EQ(outcome.status, STATUS_SUCCESS);
        EXPECT_EQ(outcome.value, 0x5105u);
        EXPECT_EQ(outcome.finished - begin, 10 * hk::kMillisecond);
    }
    EXPECT_EQ(outcomes[0].completed_by, "app-a");
    EXPECT_EQ(outcomes[1].completed_by, "app-b");
    EXPECT_EQ(var<LONG>("MaxInFlight"), 2);
}

TEST_F(ConcurrencyTest, WithSynchronizationRequestsAreDeliveredOneAtATime) {
    sc::Adapter& adapter = start({{"FixtureDelayMs", 10}, {"FixtureSynchronized", 1}});
    EXPECT_EQ(adapter.registration().TurnOffSynchronization, FALSE);
    const hk::VirtualTime begin = hk::now();
    std::vector<Outcome> outcomes = two_at_once(adapter);
    std::vector<hk::VirtualTime> times;
    for (const Outcome& outcome : outcomes) {
        EXPECT_EQ(outcome.status, STATUS_SUCCESS);
        times.push_back(outcome.finished - begin);
    }
    std::sort(times.begin(), times.end());
    EXPECT_EQ(times, (std::vector<hk::VirtualTime>{10 * hk::kMillisecond, 20 * hk::kMillisecond}));
    EXPECT_EQ(var<LONG>("MaxInFlight"), 1);
}

TEST_F(ConcurrencyTest, ManyThreadsInParallelModeEachGetEveryAnswer) {
    hk::set_scheduling_mode(hk::SchedulingMode::Parallel);
    sc::Adapter& adapter = start({{"FixtureDelayMs", 1}});
    const ULONG before = property_count();
    constexpr int kThreads = 8;
    constexpr int kRequests = 25;
    std::atomic<int> answered{0};
    {
        std::vector<std::unique_ptr<hk::SimThread>> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.push_back(std::make_unique<hk::SimThread>("app-" + std::to_string(t), [&] {
                for (int i = 0; i < kRequests; ++i) {
                    Outcome outcome = slow_get(adapter);
                    if (outcome.status == STATUS_SUCCESS && outcome.value == 0x5105u)
                        ++answered;
                }
            }));
        for (auto& thread : threads)
            thread->join();
    }
    EXPECT_EQ(answered.load(), kThreads * kRequests);
    EXPECT_EQ(property_count() - before, static_cast<ULONG>(kThreads * kRequests));
    EXPECT_EQ(adapter.outstanding_requests(), 0u);
    EXPECT_GE(var<LONG>("MaxInFlight"), 1);
    adapter_.reset();
    hk::set_scheduling_mode(hk::SchedulingMode::Deterministic);
}

} // namespace
} // namespace sctest
