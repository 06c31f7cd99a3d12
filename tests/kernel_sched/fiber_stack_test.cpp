// A simulated thread's stack: deep enough for real work, and bounded by a
// guard page, so that running off its end stops the run at once instead of
// writing over whatever lies below.
#include "tests/kernel_sched/kernel_fixture.h"

#include "platform/kernel/scheduling/fiber.h"

#include <cstddef>
#include <cstring>

namespace kernel_test {
namespace {

constexpr std::size_t kFrameBytes = 4096;

// Each level keeps a page of its own in use, so no level can be folded away.
[[gnu::noinline]] std::size_t use_stack(std::size_t levels) {
    volatile char frame[kFrameBytes];
    std::memset(const_cast<char*>(frame), static_cast<int>(levels), sizeof frame);
    if (levels == 0)
        return frame[0];
    return use_stack(levels - 1) + frame[levels % kFrameBytes];
}

TEST_F(KernelTest, AThreadMayUseMostOfItsStack) {
    const std::size_t levels = hk::detail::Fiber::stack_size() / kFrameBytes / 2;
    std::size_t sum = 0;
    hk::SimThread deep("deep", [&] { sum = use_stack(levels); });
    deep.join();
    EXPECT_NE(sum, 0u);
}

TEST_F(KernelDeathTest, RunningOffTheEndOfAThreadsStackStopsTheRun) {
    const std::size_t levels = hk::detail::Fiber::stack_size() / kFrameBytes * 2;
    EXPECT_DEATH(
        {
            hk::SimThread runaway("runaway", [levels] { use_stack(levels); });
            runaway.join();
        },
        "");
}

} // namespace
} // namespace kernel_test
