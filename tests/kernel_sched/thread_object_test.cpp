// Thread objects: ObReferenceObjectByHandle gives a pointer that outlives the
// thread's handle, KeWaitForSingleObject on it returns once the thread has
// ended (not when it signals an event on its way out), and ObDereferenceObject
// releases it.
#include "tests/kernel_sched/kernel_fixture.h"

#include <string>
#include <vector>

namespace kernel_test {
namespace {

struct LingeringContext {
    KEVENT said_goodbye;
    std::vector<std::string> log;
};

// Signals its end, then still has 5 ms of work before it terminates: what a
// driver thread does between KeSetEvent and PsTerminateSystemThread.
VOID NTAPI LingeringThread(PVOID context) {
    auto* ctx = static_cast<LingeringContext*>(context);
    KeSetEvent(&ctx->said_goodbye, 0, FALSE);
    LARGE_INTEGER interval;
    interval.QuadPart = -5 * hk::kMillisecond;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
    ctx->log.push_back("terminating at " + std::to_string(hk::now() / hk::kMillisecond) + " ms");
    PsTerminateSystemThread(STATUS_SUCCESS);
}

class ThreadObjects : public KernelTest {
  protected:
    // A lingering thread with its handle closed and its object referenced.
    PVOID start_lingering(LingeringContext& ctx) {
        KeInitializeEvent(&ctx.said_goodbye, NotificationEvent, FALSE);
        HANDLE handle = nullptr;
        EXPECT_EQ(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr,
                                       LingeringThread, &ctx),
                  STATUS_SUCCESS);
        PVOID object = nullptr;
        OBJECT_HANDLE_INFORMATION info{};
        EXPECT_EQ(ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, nullptr, KernelMode, &object,
                                            &info),
                  STATUS_SUCCESS);
        EXPECT_EQ(info.GrantedAccess, static_cast<ACCESS_MASK>(THREAD_ALL_ACCESS));
        EXPECT_EQ(ZwClose(handle), STATUS_SUCCESS);
        return object;
    }
};

TEST_F(ThreadObjects, AWaitOnTheObjectEndsOnlyWhenTheThreadHasEnded) {
    LingeringContext ctx;
    PVOID object = start_lingering(ctx);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(hk::referenced_object_count(), 1u);

    ASSERT_EQ(KeWaitForSingleObject(&ctx.said_goodbye, Executive, KernelMode, FALSE, nullptr),
              STATUS_SUCCESS);
    EXPECT_EQ(hk::live_thread_count(), 2u) << "signalled, not yet ended";
    ASSERT_EQ(KeWaitForSingleObject(object, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(hk::live_thread_count(), 1u);
    EXPECT_EQ(ctx.log, (std::vector<std::string>{"terminating at 5 ms"}));
    EXPECT_EQ(now_ms(), 5);

    // Signalled for good: a second wait and a poll return at once.
    EXPECT_EQ(KeWaitForSingleObject(object, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
    LARGE_INTEGER poll{};
    EXPECT_EQ(KeWaitForSingleObject(object, Executive, KernelMode, FALSE, &poll), STATUS_SUCCESS);
    EXPECT_EQ(ObDereferenceObject(object), 0);
    EXPECT_EQ(hk::referenced_object_count(), 0u);
}

TEST_F(ThreadObjects, APollOrATimeOutBeforeTheEndSaysTimeOut) {
    LingeringContext ctx;
    PVOID object = start_lingering(ctx);
    LARGE_INTEGER poll{};
    EXPECT_EQ(KeWaitForSingleObject(object, Executive, KernelMode, FALSE, &poll), STATUS_TIMEOUT);
    LARGE_INTEGER two_ms;
    two_ms.QuadPart = -2 * hk::kMillisecond;
    EXPECT_EQ(KeWaitForSingleObject(object, Executive, KernelMode, FALSE, &two_ms), STATUS_TIMEOUT);
    EXPECT_EQ(now_ms(), 2);
    EXPECT_EQ(KeWaitForSingleObject(object, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(now_ms(), 5);
    ObDereferenceObject(object);
}

TEST_F(ThreadObjects, EachReferenceIsReleasedOnItsOwn) {
    LingeringContext ctx;
    HANDLE handle = nullptr;
    KeInitializeEvent(&ctx.said_goodbye, NotificationEvent, FALSE);
    ASSERT_EQ(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr,
                                   LingeringThread, &ctx),
              STATUS_SUCCESS);
    PVOID first = nullptr, second = nullptr;
    ASSERT_EQ(ObReferenceObjectByHandle(handle, 0, nullptr, KernelMode, &first, nullptr),
              STATUS_SUCCESS);
    ASSERT_EQ(ObReferenceObjectByHandle(handle, 0, nullptr, KernelMode, &second, nullptr),
              STATUS_SUCCESS);
    EXPECT_EQ(first, second);
    ZwClose(handle);
    EXPECT_EQ(ObDereferenceObject(first), 1);
    EXPECT_EQ(KeWaitForSingleObject(second, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(ObDereferenceObject(second), 0);
}

TEST_F(ThreadObjects, ABadHandleOrRequestIsRefusedWithItsStatus) {
    LingeringContext ctx;
    HANDLE handle = nullptr;
    KeInitializeEvent(&ctx.said_goodbye, NotificationEvent, FALSE);
    ASSERT_EQ(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr,
                                   LingeringThread, &ctx),
              STATUS_SUCCESS);
    int not_a_type = 0;
    struct Case {
        HANDLE handle;
        POBJECT_TYPE type;
        KPROCESSOR_MODE mode;
        NTSTATUS status;
    };
    const Case cases[] = {
        {reinterpret_cast<HANDLE>(std::uintptr_t{0x7FF0}), nullptr, KernelMode,
         STATUS_INVALID_HANDLE},
        {handle, nullptr, UserMode, STATUS_INVALID_HANDLE},
        {handle, reinterpret_cast<POBJECT_TYPE>(&not_a_type), KernelMode,
         STATUS_OBJECT_TYPE_MISMATCH},
    };
    for (const Case& c : cases) {
        PVOID object = &not_a_type;
        EXPECT_EQ(ObReferenceObjectByHandle(c.handle, 0, c.type, c.mode, &object, nullptr),
                  c.status);
        EXPECT_EQ(object, nullptr);
    }
    hk::fail_object_references(1);
    PVOID object = nullptr;
    EXPECT_EQ(ObReferenceObjectByHandle(handle, 0, nullptr, KernelMode, &object, nullptr),
              STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(ObReferenceObjectByHandle(handle, 0, nullptr, KernelMode, &object, nullptr),
              STATUS_SUCCESS)
        << "one failure only";
    ZwClose(handle);
    KeWaitForSingleObject(object, Executive, KernelMode, FALSE, nullptr);
    ObDereferenceObject(object);
    EXPECT_EQ(hk::referenced_object_count(), 0u);
}

} // namespace
} // namespace kernel_test
