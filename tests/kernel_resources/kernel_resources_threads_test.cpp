// Records name the simulated thread and virtual time of each call, and the
// pool and debug log stay consistent when threads truly run at once.
#include "platform/kernel/debug/debug_log.h"
#include "platform/kernel/pool/pool.h"

#include "kernel_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using ThreadsTest = KernelTest;

void thread_delay_ms(LONGLONG ms) {
    LARGE_INTEGER interval;
    interval.QuadPart = -ms * 10'000;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

TEST_F(ThreadsTest, RecordsCarryTheThreadAndVirtualTimeOfTheCall) {
    hk::SimThread tracker("tracking", [] {
        thread_delay_ms(24);
        DbgPrint("plimtor: ");
        DbgPrint("tracking\n");
        ExAllocatePoolWithTag(NonPagedPool, 32, NT_MAKE_TAG('W', 'd', 'm', ' '));
    });
    thread_delay_ms(10);
    DbgPrint("request\n");
    tracker.join();

    std::vector<hk::DebugRecord> records = hk::debug_records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].thread, "test");
    EXPECT_EQ(records[0].time, 10 * hk::kMillisecond);
    EXPECT_EQ(records[1].thread, "tracking");
    EXPECT_EQ(records[1].time, 24 * hk::kMillisecond);
    EXPECT_EQ(hk::debug_text(), "request\nplimtor: tracking\n");
    std::vector<hk::PoolAllocation> blocks = hk::pool_live_allocations();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].thread, "tracking");
    EXPECT_EQ(blocks[0].time, 24 * hk::kMillisecond);
}

TEST_F(ThreadsTest, PoolAndLogHoldTogetherUnderParallelThreads) {
    hk::set_scheduling_mode(hk::SchedulingMode::Parallel);
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::vector<std::unique_ptr<hk::SimThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.push_back(std::make_unique<hk::SimThread>("worker" + std::to_string(t), [t] {
            for (int i = 0; i < kRounds; ++i) {
                void* block = ExAllocatePoolWithTag(NonPagedPool, 16 + i,
                                                    NT_MAKE_TAG('T', 's', 't', '0' + t));
                DbgPrint("%d:%d\n", t, i);
                PIRP irp = IoAllocateIrp(2, FALSE);
                IoFreeIrp(irp);
                ExFreePool(block);
            }
        }));
    }
    for (auto& thread : threads)
        thread->join();
    threads.clear();

    hk::PoolCounters counters = hk::pool_counters();
    EXPECT_EQ(counters.allocations, 2u * kThreads * kRounds);
    EXPECT_EQ(counters.frees, 2u * kThreads * kRounds);
    EXPECT_EQ(counters.live_blocks, 0u);
    EXPECT_EQ(counters.live_bytes, 0u);
    EXPECT_EQ(hk::debug_records().size(), static_cast<std::size_t>(kThreads * kRounds));
    hk::set_scheduling_mode(hk::SchedulingMode::Deterministic);
}

} // namespace
