// The single-processor setting as the OS shows it: the processors each OS
// thread may run on while it is a simulated thread, and after it has left.
#include "platform/kernel/hk_core.h"
#include "platform/kernel/scheduling/scheduler_cpu.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <array>
#include <string>

namespace {

cpu_set_t allowed_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    return set;
}

bool same(const cpu_set_t& a, const cpu_set_t& b) {
    return CPU_EQUAL(&a, &b);
}

struct CpuCase {
    const char* name;
    hk::SchedulingMode mode;
    bool single_cpu;
    bool pinned;
};

class SingleCpuTest : public ::testing::TestWithParam<CpuCase> {
  protected:
    void SetUp() override {
        before_ = hk::single_cpu();
        hk::reset();
        all_ = allowed_cpus();
        if (CPU_COUNT(&all_) < 2)
            GTEST_SKIP() << "the process may run on one processor only";
        hk::set_scheduling_mode(GetParam().mode);
        hk::set_single_cpu(GetParam().single_cpu);
    }
    void TearDown() override {
        hk::set_single_cpu(before_);
        hk::reset();
    }
    // Pinned: exactly one processor, out of the process's own. Otherwise all of them.
    void expect_placement(const cpu_set_t& seen, const std::string& who) const {
        if (GetParam().pinned) {
            EXPECT_EQ(CPU_COUNT(&seen), 1) << who;
            cpu_set_t within;
            CPU_AND(&within, &seen, &all_);
            EXPECT_TRUE(same(within, seen)) << who;
        } else {
            EXPECT_TRUE(same(seen, all_)) << who;
        }
    }
    cpu_set_t all_;
    bool before_ = false;
};

TEST_P(SingleCpuTest, SimulatedThreadsShareOneProcessorOnlyWhenAsked) {
    // Each thread looks again after a hand-over, so both placements are seen
    // while the other thread lives.
    std::array<cpu_set_t, 4> seen{};
    auto body = [&seen](int first) {
        return [&seen, first] {
            seen[first] = allowed_cpus();
            LARGE_INTEGER interval;
            interval.QuadPart = -hk::kMillisecond;
            KeDelayExecutionThread(KernelMode, FALSE, &interval);
            seen[first + 1] = allowed_cpus();
        };
    };
    // Started together by one simulated thread: from outside the simulation the
    // first could run to its end (and give up the processor) before the second
    // is admitted.
    {
        hk::SimThread starter("starter", [&] {
            hk::SimThread a("a", body(0));
            hk::SimThread b("b", body(2));
            a.join();
            b.join();
        });
    }
    for (int i = 0; i < 4; ++i)
        expect_placement(seen[i], "reading " + std::to_string(i));
    if (GetParam().pinned) {
        for (int i = 1; i < 4; ++i)
            EXPECT_TRUE(same(seen[i], seen[0])) << "reading " << i << " is on another processor";
    }
}

TEST_P(SingleCpuTest, AThreadGetsItsProcessorsBackWhenItLeaves) {
    {
        hk::ThreadScope scope("main");
        expect_placement(allowed_cpus(), "inside the scope");
    }
    EXPECT_TRUE(same(allowed_cpus(), all_));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SingleCpuTest,
    ::testing::Values(CpuCase{"Deterministic", hk::SchedulingMode::Deterministic, true, true},
                      CpuCase{"Realtime", hk::SchedulingMode::Realtime, true, true},
                      CpuCase{"Parallel", hk::SchedulingMode::Parallel, true, false},
                      CpuCase{"DeterministicOff", hk::SchedulingMode::Deterministic, false, false}),
    [](const ::testing::TestParamInfo<CpuCase>& info) { return std::string(info.param.name); });

} // namespace
