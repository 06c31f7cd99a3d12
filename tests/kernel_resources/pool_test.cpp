// Pool tracking, injected failures and the pool's checks.
#include "platform/kernel/pool/pool.h"

#include "kernel_fixture.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

constexpr ULONG kPoolWdm = NT_MAKE_TAG('W', 'd', 'm', ' ');
constexpr ULONG kTest = NT_MAKE_TAG('T', 'e', 's', 't');

using PoolTest = KernelTest;

void pool_delay_ms(LONGLONG ms) {
    LARGE_INTEGER interval;
    interval.QuadPart = -ms * 10'000;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

TEST_F(PoolTest, BlocksAreTrackedWithTagImageThreadAndTime) {
    void* lock_object = ExAllocatePoolWithTag(NonPagedPool, 32, kPoolWdm);
    pool_delay_ms(4);
    void* scratch = ExAllocatePoolWithTag(PagedPool, 100, kPoolWdm);
    void* other = ExAllocatePoolWithTag(NonPagedPool, 8, kTest);
    ExFreePool(other);

    std::vector<hk::PoolAllocation> live = hk::pool_live_allocations();
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].address, lock_object);
    EXPECT_EQ(live[0].size, 32u);
    EXPECT_EQ(live[0].type, NonPagedPool);
    EXPECT_EQ(hk::tag_text(live[0].tag), "Wdm ");
    EXPECT_EQ(live[0].image, "kernel_resources_tests");
    EXPECT_EQ(live[0].thread, "test");
    EXPECT_EQ(live[0].time, 0);
    EXPECT_EQ(live[1].address, scratch);
    EXPECT_EQ(live[1].type, PagedPool);
    EXPECT_EQ(live[1].time, 4 * hk::kMillisecond);

    hk::PoolCounters counters = hk::pool_counters();
    EXPECT_EQ(counters.allocations, 3u);
    EXPECT_EQ(counters.frees, 1u);
    EXPECT_EQ(counters.live_blocks, 2u);
    EXPECT_EQ(counters.live_bytes, 132u);
    ExFreePool(lock_object);
    ExFreePool(scratch);
    EXPECT_TRUE(hk::pool_live_allocations().empty());
}

TEST_F(PoolTest, NewBlocksAreNotZeroFilled) {
    auto* block = static_cast<unsigned char*>(ExAllocatePoolWithTag(NonPagedPool, 64, kTest));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(block[i], hk::kPoolFillByte) << "byte " << i;
    ExFreePool(block);
}

TEST_F(PoolTest, NonPagedPoolIsAllowedAtDispatchLevel) {
    KIRQL old = KfRaiseIrql(DISPATCH_LEVEL);
    void* block = ExAllocatePoolWithTag(NonPagedPool, 16, kTest);
    EXPECT_NE(block, nullptr);
    ExFreePool(block);
    KfLowerIrql(old);
}

TEST_F(PoolTest, LeakReportNamesEachLiveBlockOfTheImage) {
    pool_delay_ms(1250);
    ExAllocatePoolWithTag(NonPagedPool, 32, kPoolWdm);
    EXPECT_EQ(hk::pool_leak_report("kernel_resources_tests"),
              "kernel_resources_tests: 32 bytes NonPagedPool tag 'Wdm ' at 1.2500000 s on thread "
              "'test'\n");
    EXPECT_EQ(hk::pool_leak_report("plimtor"), "");
    EXPECT_TRUE(hk::pool_live_allocations("plimtor").empty());
}

TEST_F(PoolTest, ResetReleasesEverything) {
    ExAllocatePoolWithTag(NonPagedPool, 32, kPoolWdm);
    hk::fail_nth_allocation(1);
    hk::reset();
    EXPECT_TRUE(hk::pool_live_allocations().empty());
    EXPECT_EQ(hk::pool_counters().allocations, 0u);
    void* block = ExAllocatePoolWithTag(NonPagedPool, 4, kPoolWdm);
    EXPECT_NE(block, nullptr) << "faults are cleared by the reset";
    ExFreePool(block);
}

// Each case: a fault plan, the tags of a run of allocations, and which of them
// succeed ('+') or fail ('-').
struct FaultCase {
    const char* name;
    std::function<void()> plan;
    std::vector<ULONG> tags;
    std::string outcome;
};

TEST_F(PoolTest, InjectedFaultsRefuseExactlyTheMatchingCalls) {
    const std::vector<FaultCase> cases = {
        {"third allocation",
         [] { hk::fail_nth_allocation(3); },
         {kPoolWdm, kTest, kPoolWdm, kTest, kPoolWdm},
         "++-++"},
        {"by tag, always",
         [] { hk::inject_allocation_fault({.tag = kPoolWdm, .count = 0}); },
         {kPoolWdm, kTest, kPoolWdm, kTest},
         "-+-+"},
        {"by tag, second and third",
         [] { hk::inject_allocation_fault({.tag = kPoolWdm, .skip = 1, .count = 2}); },
         {kPoolWdm, kTest, kPoolWdm, kPoolWdm, kPoolWdm},
         "++--+"},
        {"by image of another driver",
         [] { hk::inject_allocation_fault({.image = "plimtor", .count = 0}); },
         {kPoolWdm, kTest},
         "++"},
        {"by image of the caller",
         [] { hk::inject_allocation_fault({.image = "kernel_resources_tests"}); },
         {kPoolWdm, kTest},
         "-+"},
        {"IRPs only",
         [] { hk::inject_allocation_fault({.kind = hk::AllocationKind::Irp}); },
         {kPoolWdm},
         "+"},
        {"two faults count independently",
         [] {
             hk::fail_nth_allocation(1);
             hk::inject_allocation_fault({.tag = kTest, .skip = 1});
         },
         {kPoolWdm, kTest, kTest, kTest},
         "-+-+"},
    };
    for (const FaultCase& c : cases) {
        hk::reset();
        c.plan();
        std::string outcome;
        for (ULONG tag : c.tags) {
            void* block = ExAllocatePoolWithTag(NonPagedPool, 16, tag);
            outcome += block != nullptr ? '+' : '-';
            if (block != nullptr)
                ExFreePool(block);
        }
        EXPECT_EQ(outcome, c.outcome) << c.name;
        std::size_t refused =
            static_cast<std::size_t>(std::count(outcome.begin(), outcome.end(), '-'));
        EXPECT_EQ(hk::injected_allocation_failures().size(), refused) << c.name;
        EXPECT_EQ(hk::pool_counters().injected_failures, refused) << c.name;
    }
}

TEST_F(PoolTest, RefusedAllocationIsRecordedWithWhoAskedAndWhen) {
    pool_delay_ms(7);
    hk::inject_allocation_fault({.tag = kPoolWdm});
    EXPECT_EQ(ExAllocatePoolWithTag(PagedPool, 90, kPoolWdm), nullptr);

    std::vector<hk::FailedAllocation> failed = hk::injected_allocation_failures();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].size, 90u);
    EXPECT_EQ(failed[0].type, PagedPool);
    EXPECT_EQ(failed[0].tag, kPoolWdm);
    EXPECT_EQ(failed[0].image, "kernel_resources_tests");
    EXPECT_EQ(failed[0].time, 7 * hk::kMillisecond);
    EXPECT_TRUE(hk::pool_live_allocations().empty());
}

// ---------------------------------------------------------------- checks

struct CheckCase {
    const char* name;
    void (*run)();
    const char* message;
};

class PoolCheckTest : public KernelDeathTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(PoolCheckTest, StopsTheRun) {
    EXPECT_DEATH(GetParam().run(), GetParam().message);
}

const CheckCase kPoolChecks[] = {
    {"PagedPoolAtDispatch",
     [] {
         KfRaiseIrql(DISPATCH_LEVEL);
         ExAllocatePoolWithTag(PagedPool, 16, kPoolWdm);
     },
     "BUG CHECK: ExAllocatePoolWithTag on thread 'test': paged pool allocated at IRQL 2"},
    {"PagedPoolFreedAtDispatch",
     [] {
         void* block = ExAllocatePoolWithTag(PagedPool, 16, kPoolWdm);
         KfRaiseIrql(DISPATCH_LEVEL);
         ExFreePool(block);
     },
     "BUG CHECK: ExFreePool.*tag 'Wdm '.*freed at IRQL 2"},
    {"AnyPoolAboveDispatch",
     [] {
         KfRaiseIrql(HIGH_LEVEL);
         ExAllocatePoolWithTag(NonPagedPool, 16, kPoolWdm);
     },
     "BUG CHECK: ExAllocatePoolWithTag.*IRQL 31, above DISPATCH_LEVEL"},
    {"FreedTwice",
     [] {
         void* block = ExAllocatePoolWithTag(NonPagedPool, 16, kPoolWdm);
         ExFreePool(block);
         ExFreePool(block);
     },
     "BUG CHECK: ExFreePool.*pool block .*16 bytes NonPagedPool, tag 'Wdm '.*freed twice by "
     "kernel_resources_tests"},
    {"UnknownPointer",
     [] {
         static int not_pool;
         ExFreePool(&not_pool);
     },
     "BUG CHECK: ExFreePool.*was never allocated from the pool"},
    {"PointerIntoABlock",
     [] {
         char* block = static_cast<char*>(ExAllocatePoolWithTag(NonPagedPool, 16, kPoolWdm));
         ExFreePool(block + 4);
     },
     "BUG CHECK: ExFreePool.*is 4 bytes into pool block"},
    {"NullPointer", [] { ExFreePool(nullptr); }, "BUG CHECK: ExFreePool.*null pointer"},
    {"IrpFreedAsPool", [] { ExFreePool(IoAllocateIrp(1, FALSE)); },
     "BUG CHECK: ExFreePool.*IRP .* must be freed with IoFreeIrp"},
    {"UnknownPoolType", [] { ExAllocatePoolWithTag(static_cast<POOL_TYPE>(7), 16, kPoolWdm); },
     "BUG CHECK: ExAllocatePoolWithTag.*unknown pool type 7"},
};

INSTANTIATE_TEST_SUITE_P(Pool, PoolCheckTest, ::testing::ValuesIn(kPoolChecks),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
