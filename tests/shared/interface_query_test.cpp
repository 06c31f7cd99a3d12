// Fetching the capture driver's interfaces: the query-interface request as the
// driver below receives it, answered at once, later from another thread, or not
// at all; judged by the record alone; and the image's I2C mutex made once.
#include "tests/shared/bus_test_fixture.h"

#include "platform/kernel/io/io_manager.h"
#include "platform/kernel/pool/pool.h"
#include "shared/btgpio.h"

#include <cstdio>
#include <memory>

namespace {

enum class Answer { Fill, FillButFail, FillOpenOnly, NotAnswered, Pending };

struct Seen {
    int calls = 0;
    UCHAR minor = 0xFF;
    GUID type{};
    USHORT size = 0;
    USHORT version = 0;
    PINTERFACE interface = nullptr;
    PVOID specific = reinterpret_cast<PVOID>(1);
    NTSTATUS preset = 0;
    UCHAR control = 0;
    PIO_COMPLETION_ROUTINE routine = nullptr;
};

Answer g_answer = Answer::Fill;
Seen g_seen;
std::unique_ptr<hk::SimThread> g_completer;

ULONG STREAMAPI any_i2c_open(PDEVICE_OBJECT, ULONG, PI2CAccessBlock) {
    return 0;
}
ULONG STREAMAPI any_i2c_access(PDEVICE_OBJECT, PI2CAccessBlock) {
    return 0;
}
ULONG STREAMAPI any_gpio_open(PDEVICE_OBJECT, ULONG, PGPIOAccessBlock) {
    return 0;
}
ULONG STREAMAPI any_gpio_access(PDEVICE_OBJECT, PGPIOAccessBlock) {
    return 0;
}

void fill(PIO_STACK_LOCATION at, bool both) {
    const GUID& type = *at->Parameters.QueryInterface.InterfaceType;
    if (RtlEqualMemory(&type, &GUID_I2C_INTERFACE, sizeof(GUID))) {
        auto* record =
            reinterpret_cast<PI2CInterfaceRecord>(at->Parameters.QueryInterface.Interface);
        record->i2cOpen = any_i2c_open;
        if (both)
            record->i2cAccess = any_i2c_access;
    } else {
        auto* record =
            reinterpret_cast<PGPIOInterfaceRecord>(at->Parameters.QueryInterface.Interface);
        record->gpioOpen = any_gpio_open;
        if (both)
            record->gpioAccess = any_gpio_access;
    }
}

NTSTATUS NTAPI lower_pnp(PDEVICE_OBJECT, PIRP irp) {
    PIO_STACK_LOCATION at = IoGetCurrentIrpStackLocation(irp);
    ++g_seen.calls;
    g_seen.minor = at->MinorFunction;
    g_seen.type = *at->Parameters.QueryInterface.InterfaceType;
    g_seen.size = at->Parameters.QueryInterface.Size;
    g_seen.version = at->Parameters.QueryInterface.Version;
    g_seen.interface = at->Parameters.QueryInterface.Interface;
    g_seen.specific = at->Parameters.QueryInterface.InterfaceSpecificData;
    g_seen.preset = irp->IoStatus.Status;
    g_seen.control = at->Control;
    g_seen.routine = at->CompletionRoutine;

    switch (g_answer) {
    case Answer::Fill:
        fill(at, true);
        irp->IoStatus.Status = STATUS_SUCCESS;
        break;
    case Answer::FillButFail:
        fill(at, true);
        irp->IoStatus.Status = STATUS_UNSUCCESSFUL;
        break;
    case Answer::FillOpenOnly:
        fill(at, false);
        irp->IoStatus.Status = STATUS_SUCCESS;
        break;
    case Answer::NotAnswered:
        break;
    case Answer::Pending:
        IoMarkIrpPending(irp);
        g_completer = std::make_unique<hk::SimThread>("completer", [irp] {
            LARGE_INTEGER three_ms;
            three_ms.QuadPart = -3 * 10000;
            KeDelayExecutionThread(KernelMode, FALSE, &three_ms);
            PIO_STACK_LOCATION later = IoGetCurrentIrpStackLocation(irp);
            fill(later, true);
            irp->IoStatus.Status = STATUS_SUCCESS;
            IoCompleteRequest(irp, IO_NO_INCREMENT);
        });
        return STATUS_PENDING;
    }
    NTSTATUS status = irp->IoStatus.Status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

class InterfaceQueryTest : public BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        g_answer = Answer::Fill;
        g_seen = Seen{};
        driver_ = hk::create_driver_object("toycapture");
        driver_->MajorFunction[IRP_MJ_PNP] = lower_pnp;
        lower_ = hk::create_device_object(driver_, 0, 1, "toycapture-tuner");
    }
    void TearDown() override {
        if (g_completer)
            g_completer->join();
        g_completer.reset();
        hk::delete_device_object(lower_);
        hk::delete_driver_object(driver_);
        BusTest::TearDown();
    }

    PDRIVER_OBJECT driver_ = nullptr;
    PDEVICE_OBJECT lower_ = nullptr;
};

} // namespace

TEST_F(InterfaceQueryTest, AsksTheDriverBelowForTheI2CInterface) {
    I2CInterfaceRecord record{};
    EXPECT_EQ(I2CGetInterface(&record, lower_), 1u);
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.minor, IRP_MN_QUERY_INTERFACE);
    EXPECT_TRUE(RtlEqualMemory(&g_seen.type, &GUID_I2C_INTERFACE, sizeof(GUID)));
    EXPECT_EQ(g_seen.size, sizeof(I2CInterfaceRecord));
    EXPECT_EQ(g_seen.version, 1);
    EXPECT_EQ(g_seen.interface, &record.Header);
    EXPECT_EQ(g_seen.specific, nullptr);
    EXPECT_EQ(g_seen.preset, STATUS_NOT_SUPPORTED);
    EXPECT_EQ(g_seen.control & (SL_INVOKE_ON_SUCCESS | SL_INVOKE_ON_ERROR | SL_INVOKE_ON_CANCEL),
              SL_INVOKE_ON_SUCCESS | SL_INVOKE_ON_ERROR | SL_INVOKE_ON_CANCEL);
    EXPECT_EQ(g_seen.routine, I2CIoSynchCompletionRoutine);
    EXPECT_EQ(record.i2cOpen, any_i2c_open);
    EXPECT_EQ(hk::live_irp_count(), 0u) << "the request was freed by its sender";
    EXPECT_EQ(hk::debug_text(), "");
}

TEST_F(InterfaceQueryTest, AsksTheDriverBelowForTheGpioInterface) {
    GPIOInterfaceRecord record{};
    EXPECT_EQ(GPIOGetInterface(&record, lower_), 1u);
    EXPECT_TRUE(RtlEqualMemory(&g_seen.type, &GUID_GPIO_INTERFACE, sizeof(GUID)));
    EXPECT_EQ(g_seen.size, sizeof(GPIOInterfaceRecord));
    EXPECT_EQ(g_seen.version, 1);
    EXPECT_EQ(g_seen.routine, GPIOIoSynchCompletionRoutine);
    EXPECT_EQ(record.gpioAccess, any_gpio_access);
    EXPECT_EQ(hk::live_irp_count(), 0u);
}

namespace {

struct AnswerCase {
    const char* name;
    Answer answer;
    ULONG expected;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

} // namespace

class InterfaceAnswerTest : public InterfaceQueryTest,
                            public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(InterfaceAnswerTest, TheRecordAloneDecides) {
    g_answer = GetParam().answer;
    I2CInterfaceRecord i2c{};
    EXPECT_EQ(I2CGetInterface(&i2c, lower_), GetParam().expected);
    if (g_completer)
        g_completer->join();
    GPIOInterfaceRecord gpio{};
    EXPECT_EQ(GPIOGetInterface(&gpio, lower_), GetParam().expected);
    EXPECT_EQ(hk::live_irp_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Answers, InterfaceAnswerTest,
                         ::testing::Values(AnswerCase{"Filled", Answer::Fill, 1},
                                           AnswerCase{"FilledWithFailure", Answer::FillButFail, 1},
                                           AnswerCase{"OneOperationOnly", Answer::FillOpenOnly, 0},
                                           AnswerCase{"NotAnswered", Answer::NotAnswered, 0},
                                           AnswerCase{"Pending", Answer::Pending, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterfaceQueryTest, APendingAnswerIsWaitedForInVirtualTime) {
    g_answer = Answer::Pending;
    I2CInterfaceRecord record{};
    hk::VirtualTime before = hk::now();
    EXPECT_EQ(I2CGetInterface(&record, lower_), 1u);
    EXPECT_EQ(hk::now() - before, 3 * hk::kMillisecond);
    EXPECT_EQ(record.i2cAccess, any_i2c_access);
    EXPECT_EQ(hk::debug_text(), "");
}

namespace {

struct NoIrpCase {
    const char* name;
    bool i2c;
    bool debugger;
    const char* message;
};

void PrintTo(const NoIrpCase& c, std::ostream* os) {
    *os << c.name;
}

} // namespace

class InterfaceNoIrpTest : public InterfaceQueryTest,
                           public ::testing::WithParamInterface<NoIrpCase> {};

TEST_P(InterfaceNoIrpTest, NoRequestMeansNoInterface) {
    const NoIrpCase& c = GetParam();
    hk::set_debugger_attached(c.debugger);
    hk::AllocationFault fault;
    fault.kind = hk::AllocationKind::Irp;
    hk::inject_allocation_fault(fault);
    I2CInterfaceRecord i2c{};
    GPIOInterfaceRecord gpio{};
    ULONG result = c.i2c ? I2CGetInterface(&i2c, lower_) : GPIOGetInterface(&gpio, lower_);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(g_seen.calls, 0);
    EXPECT_EQ(hk::debug_text(), c.message);
    EXPECT_EQ(hk::debug_break_count(), c.debugger ? 1u : 0u)
        << "the driver stops only in an attached debugger";
}

INSTANTIATE_TEST_SUITE_P(
    Paths, InterfaceNoIrpTest,
    ::testing::Values(
        NoIrpCase{"I2C", true, false, "I2CGetInterface(): can not allocate IRP"},
        NoIrpCase{"I2CDebugger", true, true, "I2CGetInterface(): can not allocate IRP"},
        NoIrpCase{"Gpio", false, false, "GPIOGetInterface(): can not allocate IRP"},
        NoIrpCase{"GpioDebugger", false, true, "GPIOGetInterface(): can not allocate IRP"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterfaceQueryTest, ADeviceWithoutStackRoomGetsNoRequest) {
    lower_->StackSize = 0;
    I2CInterfaceRecord i2c{};
    GPIOInterfaceRecord gpio{};
    EXPECT_EQ(I2CGetInterface(&i2c, lower_), 0u);
    EXPECT_EQ(GPIOGetInterface(&gpio, lower_), 0u);
    lower_->StackSize = 1;
    EXPECT_EQ(g_seen.calls, 0);
    EXPECT_EQ(hk::live_irp_count(), 0u) << "the request that had no room was freed";
    EXPECT_EQ(hk::debug_text(), "I2CGetInterface(): can not allocate NextStack"
                                "GPIOGetInterface(): can not allocate NextStack");
}

TEST_F(InterfaceQueryTest, TheBusMutexIsMadeOnceForTheImage) {
    I2CBusMutexReady = 0;
    I2CInterfaceRecord first{};
    ASSERT_EQ(I2CGetInterface(&first, lower_), 1u);
    EXPECT_EQ(I2CBusMutexReady, 1u);
    EXPECT_EQ(I2CBusMutex.Count, 1);

    // A second device of the same image: the mutex is not made again, so a
    // mark left in it survives.
    I2CBusMutex.Contention = 0x1234;
    I2CInterfaceRecord second{};
    ASSERT_EQ(I2CGetInterface(&second, lower_), 1u);
    EXPECT_EQ(I2CBusMutex.Contention, 0x1234u);
    I2CBusMutex.Contention = 0;
}

TEST_F(BusTest, CompletionOfAnAlreadySignalledEventIsReported) {
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, TRUE);
    EXPECT_EQ(I2CIoSynchCompletionRoutine(nullptr, nullptr, &event),
              STATUS_MORE_PROCESSING_REQUIRED);
    EXPECT_EQ(GPIOIoSynchCompletionRoutine(nullptr, nullptr, &event),
              STATUS_MORE_PROCESSING_REQUIRED);
    char address[32];
    std::snprintf(address, sizeof address, "%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&event)));
    std::string line = std::string("KeSetEvent on already-signaled event ") + address;
    EXPECT_EQ(hk::debug_text(), line + line);
}
