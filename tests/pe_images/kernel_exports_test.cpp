// The host kernel's exports as a Windows image reaches them: each is called
// here through a pointer of the platform's convention, as an x64 image's
// import would be. The spin lock, fast mutex, event, wait and completion calls
// the host's own images bind with the host's convention must still take their
// arguments from where the platform puts them.
#include "platform/include/nt_kernel.h"
#include "platform/include/stream_class.h"
#include "platform/kernel/hk_core.h"
#include "platform/loader/pe/kernel_exports.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace petest {
namespace {

#if defined(__x86_64__)
#define PLATFORM_CALL __attribute__((ms_abi))
#else
#define PLATFORM_CALL
#endif

using AcquireSpinLockCall = KIRQL(PLATFORM_CALL*)(PKSPIN_LOCK);
using ReleaseSpinLockCall = VOID(PLATFORM_CALL*)(PKSPIN_LOCK, KIRQL);
using FastMutexCall = VOID(PLATFORM_CALL*)(PFAST_MUTEX);
using InitializeEventCall = VOID(PLATFORM_CALL*)(PRKEVENT, EVENT_TYPE, BOOLEAN);
using SetEventCall = LONG(PLATFORM_CALL*)(PRKEVENT, KPRIORITY, BOOLEAN);
using WaitCall = NTSTATUS(PLATFORM_CALL*)(PVOID, KWAIT_REASON, KPROCESSOR_MODE, BOOLEAN,
                                          PLARGE_INTEGER);
using NotificationCall = VOID(PLATFORM_CALL*)(STREAM_MINIDRIVER_DEVICE_NOTIFICATION_TYPE, PVOID,
                                              ...);

// Each call goes through here, so that the host convention's argument
// registers hold something else (the pointer itself) while the platform's
// hold the arguments: an export that took the host's convention would read
// the wrong ones.
template <class R, class... Args>
[[gnu::noinline]] R through(R(PLATFORM_CALL* call)(Args...), Args... args) {
    return call(args...);
}

[[gnu::noinline]] void notify_through(NotificationCall notify,
                                      STREAM_MINIDRIVER_DEVICE_NOTIFICATION_TYPE type,
                                      PVOID extension, PHW_STREAM_REQUEST_BLOCK block) {
    notify(type, extension, block);
}

template <class Call>
Call exported(const char* module, const char* name) {
    const void* address = ldr::pe::kernel_export(module, name);
    EXPECT_NE(address, nullptr) << module << "!" << name;
    return reinterpret_cast<Call>(const_cast<void*>(address));
}

class KernelExportsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        scope_.emplace("image");
        hk::reset();
    }
    void TearDown() override {
        hk::reset();
        scope_.reset();
    }

    std::optional<hk::ThreadScope> scope_;
};

struct SpinLockExport {
    const char* module;
    const char* acquire;
    const char* release;
};

class SpinLockExportTest : public KernelExportsTest,
                           public ::testing::WithParamInterface<SpinLockExport> {};

TEST_P(SpinLockExportTest, RaisesToDispatchHoldsTheLockAndGivesTheOldLevelBack) {
    const SpinLockExport& e = GetParam();
    auto acquire = exported<AcquireSpinLockCall>(e.module, e.acquire);
    auto release = exported<ReleaseSpinLockCall>(e.module, e.release);
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    KIRQL old = KfRaiseIrql(APC_LEVEL);
    ASSERT_EQ(old, PASSIVE_LEVEL);

    const KIRQL was = through(acquire, &lock);
    EXPECT_EQ(was, APC_LEVEL);
    EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
    EXPECT_NE(lock, 0u);
    through(release, &lock, was);
    EXPECT_EQ(KeGetCurrentIrql(), APC_LEVEL);
    EXPECT_EQ(lock, 0u);
    KfLowerIrql(old);
}

TEST_P(SpinLockExportTest, AReleaseOfALockNotHeldNamesTheCall) {
    const SpinLockExport& e = GetParam();
    auto release = exported<ReleaseSpinLockCall>(e.module, e.release);
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    EXPECT_DEATH(through(release, &lock, KIRQL(PASSIVE_LEVEL)),
                 "BUG CHECK: KfReleaseSpinLock .*is not held");
}

INSTANTIATE_TEST_SUITE_P(
    Exports, SpinLockExportTest,
    ::testing::Values(SpinLockExport{"ntoskrnl.exe", "KeAcquireSpinLockRaiseToDpc",
                                     "KeReleaseSpinLock"},
                      SpinLockExport{"HAL.dll", "KfAcquireSpinLock", "KfReleaseSpinLock"}),
    [](const auto& info) { return std::string(info.param.module[0] == 'H' ? "Hal" : "Kernel"); });

TEST_F(KernelExportsTest, AFastMutexIsOwnedAtApcLevelAndGivenBack) {
    auto acquire = exported<FastMutexCall>("ntoskrnl.exe", "ExAcquireFastMutex");
    auto release = exported<FastMutexCall>("ntoskrnl.exe", "ExReleaseFastMutex");
    FAST_MUTEX mutex;
    ExInitializeFastMutex(&mutex);

    through(acquire, &mutex);
    EXPECT_EQ(KeGetCurrentIrql(), APC_LEVEL);
    EXPECT_EQ(mutex.Count, 0);
    EXPECT_EQ(mutex.Owner, KeGetCurrentThread());
    through(release, &mutex);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
    EXPECT_EQ(mutex.Count, 1);
    EXPECT_EQ(mutex.Owner, nullptr);
}

TEST_F(KernelExportsTest, AFastMutexTakenTwiceNamesTheMutex) {
    auto acquire = exported<FastMutexCall>("ntoskrnl.exe", "ExAcquireFastMutex");
    FAST_MUTEX mutex;
    ExInitializeFastMutex(&mutex);
    EXPECT_DEATH(
        {
            through(acquire, &mutex);
            through(acquire, &mutex);
        },
        "BUG CHECK: ExAcquireFastMutex .*is acquired twice on one thread");
}

TEST_F(KernelExportsTest, AnEventIsSetUpSetAndWaitedOnThroughTheExports) {
    auto initialize = exported<InitializeEventCall>("ntoskrnl.exe", "KeInitializeEvent");
    auto set = exported<SetEventCall>("ntoskrnl.exe", "KeSetEvent");
    auto wait = exported<WaitCall>("ntoskrnl.exe", "KeWaitForSingleObject");
    KEVENT event;
    through(initialize, &event, SynchronizationEvent, BOOLEAN(FALSE));
    EXPECT_EQ(KeReadStateEvent(&event), 0);

    LARGE_INTEGER no_wait;
    no_wait.QuadPart = 0;
    EXPECT_EQ(through(wait, PVOID(&event), Executive, KPROCESSOR_MODE(KernelMode), BOOLEAN(FALSE),
                      &no_wait),
              STATUS_TIMEOUT);
    EXPECT_EQ(through(set, &event, KPRIORITY(0), BOOLEAN(FALSE)), 0);
    EXPECT_EQ(through(set, &event, KPRIORITY(0), BOOLEAN(FALSE)), 1);
    // A synchronization event is consumed by the wait it satisfies.
    EXPECT_EQ(through(wait, PVOID(&event), Executive, KPROCESSOR_MODE(KernelMode), BOOLEAN(FALSE),
                      &no_wait),
              STATUS_SUCCESS);
    EXPECT_EQ(KeReadStateEvent(&event), 0);
}

TEST_F(KernelExportsTest, ASetOfAnEventNeverInitializedNamesTheCall) {
    auto set = exported<SetEventCall>("ntoskrnl.exe", "KeSetEvent");
    KEVENT event{};
    EXPECT_DEATH(through(set, &event, KPRIORITY(0), BOOLEAN(FALSE)),
                 "BUG CHECK: KeSetEvent .*was not initialized with KeInitializeEvent");
}

// The request block travels in the platform's list of arguments: the class
// driver's refusal names the very block the image passed.
TEST_F(KernelExportsTest, ACompletionPassesOnTheImagesRequestBlock) {
    auto notify = exported<NotificationCall>("STREAM.SYS", "StreamClassDeviceNotification");
    auto* block = reinterpret_cast<PHW_STREAM_REQUEST_BLOCK>(std::uintptr_t{0x5A5A0040});
    int extension = 0;
    EXPECT_DEATH(notify_through(notify, DeviceRequestComplete, &extension, block),
                 "BUG CHECK: StreamClassDeviceNotification .*DeviceRequestComplete for request "
                 "block (0x)?5a5a0040, which the class driver did not send");
}

TEST_F(KernelExportsTest, OtherNotificationsAreServedOrRefusedByType) {
    auto notify = exported<NotificationCall>("STREAM.SYS", "StreamClassDeviceNotification");
    int extension = 0;
    notify_through(notify, ReadyForNextDeviceRequest, &extension, nullptr);
    EXPECT_DEATH(notify_through(notify, SignalDeviceEvent, &extension, nullptr),
                 "notification type 3 is not served");
}

} // namespace
} // namespace petest
