// System threads: creation registers a real thread with the scheduler, the
// handle is a kernel handle that ZwClose closes while the thread goes on,
// PsTerminateSystemThread ends the thread from inside its routine, and
// priorities start at 8.
#include "tests/kernel_sched/kernel_fixture.h"

#include <string>
#include <vector>

namespace kernel_test {
namespace {

struct TrackingContext {
    KEVENT exited;
    std::vector<std::string> log;
    KPRIORITY priority_at_start = 0;
    KPRIORITY raised_from = 0;
    std::string name;
    bool after_terminate = false;
};

} // namespace
} // namespace kernel_test

// Exported, so that the kernel names the thread after it.
extern "C" VOID NTAPI TestTrackingThread(PVOID context) {
    auto* ctx = static_cast<kernel_test::TrackingContext*>(context);
    ctx->name = hk::current_thread_name();
    ctx->priority_at_start = hk::current_thread_priority();
    ctx->raised_from = KeSetPriorityThread(KeGetCurrentThread(), LOW_REALTIME_PRIORITY);
    ctx->log.push_back("running at priority " + std::to_string(hk::current_thread_priority()));
    LARGE_INTEGER interval;
    interval.QuadPart = -100 * hk::kMillisecond;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
    KeSetEvent(&ctx->exited, 0, FALSE);
    ctx->log.push_back("terminating");
    PsTerminateSystemThread(STATUS_SUCCESS);
    ctx->after_terminate = true; // never reached
}

namespace kernel_test {
namespace {

// Internal: the kernel has no symbol to name this thread by.
VOID NTAPI ReturningThread(PVOID context) {
    auto* ctx = static_cast<TrackingContext*>(context);
    ctx->name = hk::current_thread_name();
    ctx->log.push_back("returned");
}

class SystemThreads : public KernelTest {};

TEST_F(SystemThreads, CreateCloseTheHandleAndTerminate) {
    TrackingContext ctx;
    KeInitializeEvent(&ctx.exited, NotificationEvent, FALSE);
    HANDLE handle = nullptr;
    CLIENT_ID client{};
    ASSERT_EQ(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, &client,
                                   TestTrackingThread, &ctx),
              STATUS_SUCCESS);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(client.UniqueThread, nullptr);
    auto object = hk::reference_handle(handle);
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->kind(), "Thread");
    EXPECT_EQ(hk::live_thread_count(), 2u);

    EXPECT_EQ(ZwClose(handle), STATUS_SUCCESS); // the thread goes on without its handle
    EXPECT_EQ(ZwClose(handle), STATUS_INVALID_HANDLE);

    EXPECT_EQ(KeWaitForSingleObject(&ctx.exited, Executive, KernelMode, FALSE, nullptr),
              STATUS_SUCCESS);
    EXPECT_EQ(now_ms(), 100);
    sleep_ms(1); // lets it finish terminating
    EXPECT_EQ(hk::live_thread_count(), 1u);
    EXPECT_EQ(ctx.name, "TestTrackingThread");
    EXPECT_EQ(ctx.priority_at_start, 8);
    EXPECT_EQ(ctx.raised_from, 8);
    EXPECT_EQ(ctx.log, (std::vector<std::string>{"running at priority 16", "terminating"}));
    EXPECT_FALSE(ctx.after_terminate);
}

TEST_F(SystemThreads, ReturningFromTheRoutineEndsTheThreadToo) {
    TrackingContext ctx;
    HANDLE handle = nullptr;
    ASSERT_EQ(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr,
                                   ReturningThread, &ctx),
              STATUS_SUCCESS);
    ZwClose(handle);
    sleep_ms(1);
    EXPECT_EQ(ctx.log, (std::vector<std::string>{"returned"}));
    EXPECT_EQ(ctx.name, "system thread 2");
    EXPECT_EQ(hk::live_thread_count(), 1u);
}

TEST_F(SystemThreads, CreationFailsOnBadArgumentsAndInjectedLowResources) {
    TrackingContext ctx;
    HANDLE handle = nullptr;
    EXPECT_EQ(PsCreateSystemThread(nullptr, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr,
                                   ReturningThread, &ctx),
              STATUS_INVALID_PARAMETER);
    EXPECT_EQ(
        PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, nullptr, &ctx),
        STATUS_INVALID_PARAMETER);
    hk::fail_thread_creations(1);
    EXPECT_EQ(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr,
                                   ReturningThread, &ctx),
              STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(hk::live_thread_count(), 1u);
    EXPECT_EQ(hk::open_handle_count(), 0u);
    EXPECT_EQ(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr,
                                   ReturningThread, &ctx),
              STATUS_SUCCESS);
    ZwClose(handle);
    sleep_ms(1);
    EXPECT_EQ(ctx.log, (std::vector<std::string>{"returned"}));
}

TEST_F(SystemThreads, SetPriorityReturnsTheOldPriority) {
    PKTHREAD self = KeGetCurrentThread();
    EXPECT_EQ(KeSetPriorityThread(self, 16), 8);
    EXPECT_EQ(hk::current_thread_priority(), 16);
    EXPECT_EQ(KeSetPriorityThread(self, 8), 16);
    EXPECT_EQ(hk::current_thread_priority(), 8);
}

TEST_F(SystemThreads, KeGetCurrentThreadIsDistinctPerThread) {
    PKTHREAD mine = KeGetCurrentThread();
    PKTHREAD theirs = nullptr;
    hk::SimThread other("other", [&] { theirs = KeGetCurrentThread(); });
    other.join();
    EXPECT_NE(mine, nullptr);
    EXPECT_NE(theirs, nullptr);
    EXPECT_NE(mine, theirs);
}

} // namespace
} // namespace kernel_test
