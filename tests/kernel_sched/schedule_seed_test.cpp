// The deterministic mode's seeded choice among ready threads: seed 0 is the
// ready order, any seed repeats itself exactly, and the seeds between them
// reach other orders.
#include "platform/kernel/scheduling/schedule_policy.h"
#include "tests/kernel_sched/kernel_fixture.h"

#include <set>
#include <string>
#include <vector>

namespace kernel_test {
namespace {

// Four threads due at the same instants, three times: who runs in what order.
std::string run_four_threads(std::uint64_t seed) {
    hk::set_schedule_seed(seed);
    hk::reset();
    std::string order;
    auto worker = [&order](char who) {
        return [&order, who] {
            for (int i = 0; i < 3; ++i) {
                order += who;
                LARGE_INTEGER interval;
                interval.QuadPart = -10 * hk::kMillisecond;
                KeDelayExecutionThread(KernelMode, FALSE, &interval);
            }
        };
    };
    {
        hk::SimThread a("a", worker('a'));
        hk::SimThread b("b", worker('b'));
        hk::SimThread c("c", worker('c'));
        hk::SimThread d("d", worker('d'));
        a.join();
        b.join();
        c.join();
        d.join();
    }
    hk::set_schedule_seed(0);
    return order;
}

class ScheduleSeed : public KernelTest {};

TEST_F(ScheduleSeed, SeedZeroIsTheReadyOrder) {
    EXPECT_EQ(run_four_threads(0), "abcdabcdabcd");
}

TEST_F(ScheduleSeed, EachSeedRepeatsItsOrderAndTheSeedsReachOthers) {
    std::set<std::string> orders;
    for (std::uint64_t seed = 1; seed <= 16; ++seed) {
        const std::string first = run_four_threads(seed);
        EXPECT_EQ(run_four_threads(seed), first) << "seed " << seed;
        EXPECT_EQ(std::string(first).size(), 12u);
        orders.insert(first);
    }
    EXPECT_GE(orders.size(), 8u) << "both strategies choose among the ready threads";
    hk::reset();
}

} // namespace
} // namespace kernel_test
