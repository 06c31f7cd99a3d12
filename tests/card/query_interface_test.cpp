// The capture driver's answers to query-interface requests, through the same
// IRP round trip a client makes: every answer mode that completes in the
// dispatch routine, the checks on the request, and the video-source command.
#include "card_fixture.h"

#include "platform/kernel/io/io_manager_objects.h"

#include <cstring>

namespace {

using card::AnswerMode;
using card::ClientFunction;
using card::QueryKind;
using cardtest::CardTest;

// A record big enough for either interface, prefilled so that any write shows.
union AnyRecord {
    I2CInterfaceRecord i2c;
    GPIOInterfaceRecord gpio;
};

bool all_zero(const AnyRecord& record) {
    AnyRecord zero;
    std::memset(&zero, 0, sizeof zero);
    return std::memcmp(&record, &zero, sizeof zero) == 0;
}

struct ModeCase {
    AnswerMode mode;
    NTSTATUS status; // returned by IofCallDriver and seen by the completion routine
    bool header_filled;
    bool operations_filled;
};

struct KindCase {
    QueryKind kind;
    const GUID* type;
    USHORT size;
};

const KindCase kKinds[] = {
    {QueryKind::I2cInterface, &GUID_I2C_INTERFACE, sizeof(I2CInterfaceRecord)},
    {QueryKind::GpioInterface, &GUID_GPIO_INTERFACE, sizeof(GPIOInterfaceRecord)},
};

const ModeCase kModes[] = {
    {AnswerMode::Synchronous, STATUS_SUCCESS, true, true},
    {AnswerMode::NotAnswered, STATUS_NOT_SUPPORTED, false, false},
    {AnswerMode::EmptyRecord, STATUS_SUCCESS, true, false},
};

class QueryModeTest : public CardTest,
                      public ::testing::WithParamInterface<std::tuple<KindCase, ModeCase>> {};

TEST_P(QueryModeTest, AnswersInTheModeSetForTheInterface) {
    const auto& [kind, mode] = GetParam();
    card_->set_answer(kind.kind, {mode.mode, 0});
    AnyRecord record;
    std::memset(&record, 0, sizeof record);
    PDEVICE_OBJECT device = card_->tuner_device();

    cardtest::QueryOutcome outcome =
        query(device, *kind.type, kind.size, BUS_INTERFACE_VERSION, &record.i2c.Header);

    EXPECT_EQ(outcome.call_status, mode.status);
    EXPECT_EQ(outcome.final_status, mode.status);
    EXPECT_EQ(outcome.completions, 1);
    EXPECT_TRUE(outcome.completed);
    if (!mode.header_filled) {
        EXPECT_TRUE(all_zero(record)) << "a request that is not answered writes nothing";
    } else {
        EXPECT_EQ(record.i2c.Header.Size, kind.size);
        EXPECT_EQ(record.i2c.Header.Version, BUS_INTERFACE_VERSION);
        EXPECT_EQ(record.i2c.Header.Context, device);
        EXPECT_NE(record.i2c.Header.InterfaceReference, nullptr);
        EXPECT_NE(record.i2c.Header.InterfaceDereference, nullptr);
        // The two operations sit at the same place in both records.
        EXPECT_EQ(record.i2c.i2cOpen != nullptr, mode.operations_filled);
        EXPECT_EQ(record.i2c.i2cAccess != nullptr, mode.operations_filled);
    }

    auto queries = card_->trace().queries();
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].client, "tuner");
    EXPECT_EQ(queries[0].kind, kind.kind);
    EXPECT_EQ(queries[0].mode, card::answer_mode_name(mode.mode));
    EXPECT_EQ(queries[0].status, mode.status);
    EXPECT_TRUE(queries[0].answered);
    EXPECT_EQ(queries[0].filled, mode.operations_filled) << "the trace tells what the record holds";
}

INSTANTIATE_TEST_SUITE_P(KindsAndModes, QueryModeTest,
                         ::testing::Combine(::testing::ValuesIn(kKinds),
                                            ::testing::ValuesIn(kModes)));

TEST_F(CardTest, SettingsForOneInterfaceLeaveTheOtherAlone) {
    card_->set_answer(QueryKind::GpioInterface, {AnswerMode::NotAnswered, 0});
    I2CInterfaceRecord i2c = i2c_interface();
    GPIOInterfaceRecord gpio = gpio_interface();
    EXPECT_NE(i2c.i2cOpen, nullptr);
    EXPECT_EQ(gpio.gpioOpen, nullptr);
}

TEST_F(CardTest, EachClientGetsItsOwnDeviceAsContext) {
    I2CInterfaceRecord tuner = i2c_interface(ClientFunction::Tuner);
    I2CInterfaceRecord crossbar = i2c_interface(ClientFunction::Crossbar);
    EXPECT_NE(card_->tuner_device(), card_->crossbar_device());
    EXPECT_EQ(tuner.Header.Context, card_->tuner_device());
    EXPECT_EQ(crossbar.Header.Context, card_->crossbar_device());
    EXPECT_EQ(card_->tuner_device()->DriverObject, card_->capture_driver_object());
    EXPECT_EQ(hk::driver_name(card_->capture_driver_object()), "sedrin");
    EXPECT_EQ(hk::device_name(card_->tuner_device()), "tuner");
    EXPECT_EQ(hk::device_name(card_->crossbar_device()), "crossbar");
}

struct BadRequest {
    const char* what;
    USHORT fixed_size; // 0: the record's own size plus size_delta
    int size_delta;
    USHORT version;
    bool null_record;
};

const BadRequest kBadRequests[] = {
    {"record one byte short", 0, -1, 1, false},
    {"the 32-bit record size on a 64-bit host", 24, 0, 1, false},
    {"version 0", 0, 0, 0, false},
    {"version 2", 0, 0, 2, false},
    {"no record", 0, 0, 1, true},
};

class BadQueryTest : public CardTest, public ::testing::WithParamInterface<BadRequest> {};

TEST_P(BadQueryTest, IsCompletedWithInvalidParameterAndNothingFilled) {
    const BadRequest& bad = GetParam();
    for (const KindCase& kind : kKinds) {
        AnyRecord record;
        std::memset(&record, 0, sizeof record);
        USHORT size =
            bad.fixed_size != 0 ? bad.fixed_size : static_cast<USHORT>(kind.size + bad.size_delta);
        if (size == kind.size && bad.version == 1 && !bad.null_record)
            continue; // a 32-bit build: 24 is the record's own size
        cardtest::QueryOutcome outcome = query(card_->tuner_device(), *kind.type, size, bad.version,
                                               bad.null_record ? nullptr : &record.i2c.Header);
        EXPECT_EQ(outcome.call_status, STATUS_INVALID_PARAMETER) << bad.what;
        EXPECT_EQ(outcome.final_status, STATUS_INVALID_PARAMETER) << bad.what;
        EXPECT_EQ(outcome.completions, 1) << bad.what;
        EXPECT_TRUE(all_zero(record)) << bad.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, BadQueryTest, ::testing::ValuesIn(kBadRequests));

TEST_F(CardTest, UnknownInterfaceTypeIsLeftNotSupported) {
    // {02295E88-BB3F-11D0-80CE-0020AFF7491E}: one past the GPIO interface.
    static constexpr GUID kOther = {
        0x02295E88, 0xBB3F, 0x11D0, {0x80, 0xCE, 0x00, 0x20, 0xAF, 0xF7, 0x49, 0x1E}};
    AnyRecord record;
    std::memset(&record, 0, sizeof record);
    cardtest::QueryOutcome outcome =
        query(card_->tuner_device(), kOther, sizeof(I2CInterfaceRecord), 1, &record.i2c.Header);
    EXPECT_EQ(outcome.call_status, STATUS_NOT_SUPPORTED);
    EXPECT_EQ(outcome.completions, 1);
    EXPECT_TRUE(all_zero(record));
}

TEST_F(CardTest, OtherPnpRequestsKeepTheSendersStatus) {
    PIRP irp = IoAllocateIrp(card_->tuner_device()->StackSize, FALSE);
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_PNP;
    next->MinorFunction = IRP_MN_START_DEVICE;
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    EXPECT_EQ(IofCallDriver(card_->tuner_device(), irp), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(hk::irp_completed(irp));
    IoFreeIrp(irp);
}

TEST_F(CardTest, DeeperStacksAreAnsweredTheSameWay) {
    card::CardSettings settings;
    settings.child_stack_size = 3;
    card_.reset();
    card_ = std::make_unique<card::Card>(settings);
    EXPECT_EQ(card_->tuner_device()->StackSize, 3);
    I2CInterfaceRecord i2c = i2c_interface();
    EXPECT_NE(i2c.i2cAccess, nullptr);
}

TEST_F(CardTest, NeverCompletedRequestStaysWithTheCaptureDriver) {
    card_->set_answer(QueryKind::I2cInterface, {AnswerMode::NeverCompleted, 0});
    I2CInterfaceRecord record{};
    PIRP irp = nullptr;
    cardtest::QueryOutcome outcome =
        query(card_->tuner_device(), GUID_I2C_INTERFACE, sizeof(record), 1, &record.Header,
              /*wait=*/false, &irp);
    EXPECT_EQ(outcome.call_status, STATUS_PENDING);
    EXPECT_EQ(outcome.completions, 0);
    EXPECT_FALSE(hk::irp_completed(irp));
    EXPECT_EQ(card_->held_query_count(), 1u);
    EXPECT_FALSE(card_->trace().queries().at(0).answered);

    // Letting go of it, as a test that is done with the deadlock does.
    EXPECT_EQ(card_->complete_held_queries(STATUS_CANCELLED), 1u);
    EXPECT_EQ(completion_.calls, 1);
    EXPECT_EQ(completion_.status, STATUS_CANCELLED);
    EXPECT_EQ(record.i2cOpen, nullptr);
    IoFreeIrp(irp);
}

struct VideoCase {
    ULONG command;
    ULONG value;
    NTSTATUS status;
    ULONG source_after; // the card starts with none selected (0), then 2 from the first command
};

class VideoCommandTest : public CardTest, public ::testing::WithParamInterface<VideoCase> {};

TEST_P(VideoCommandTest, SelectsTheNumberedInputOrRefuses) {
    const VideoCase& c = GetParam();
    card::XBarVideoCommand select_tuner{card::kSelectVideoSource, 2};
    ASSERT_EQ(query(card_->crossbar_device(), card::XBarCommandInterfaceGuid, 8, 1,
                    reinterpret_cast<PINTERFACE>(&select_tuner))
                  .final_status,
              STATUS_SUCCESS);

    card::XBarVideoCommand command{c.command, c.value};
    cardtest::QueryOutcome outcome = query(card_->crossbar_device(), card::XBarCommandInterfaceGuid,
                                           8, 1, reinterpret_cast<PINTERFACE>(&command));
    EXPECT_EQ(outcome.final_status, c.status);
    EXPECT_EQ(card_->video_source(), c.source_after);
    auto queries = card_->trace().queries();
    EXPECT_EQ(queries.back().kind, QueryKind::VideoCommand);
    EXPECT_EQ(queries.back().command, c.command);
    EXPECT_EQ(queries.back().value, c.value);
}

INSTANTIATE_TEST_SUITE_P(Commands, VideoCommandTest,
                         ::testing::Values(VideoCase{0x40000001, 1, STATUS_SUCCESS, 1},
                                           VideoCase{0x40000001, 3, STATUS_SUCCESS, 3},
                                           VideoCase{0x40000001, 0, STATUS_INVALID_PARAMETER, 2},
                                           VideoCase{0x40000001, 4, STATUS_INVALID_PARAMETER, 2},
                                           VideoCase{0x40000002, 1, STATUS_NOT_SUPPORTED, 2}));

using cardtest::CardDeathTest;

TEST_F(CardDeathTest, SenderWaitingForANeverCompletedRequestIsADeadlock) {
    card_->set_answer(QueryKind::GpioInterface, {AnswerMode::NeverCompleted, 0});
    EXPECT_DEATH(gpio_interface(), "BUG CHECK: KeWaitForSingleObject.*deadlock");
}

TEST_F(CardTest, CardOutlivingAKernelResetLeavesTheDroppedObjectsAlone) {
    I2CInterfaceRecord i2c = i2c_interface();
    EXPECT_NE(i2c.i2cOpen, nullptr);
    hk::reset();
    card_.reset();
    EXPECT_EQ(hk::live_irp_count(), 0u);
}

TEST_F(CardTest, CardGoingWithAHeldRequestLeavesItsDevicesToTheKernel) {
    card_->set_answer(QueryKind::I2cInterface, {AnswerMode::NeverCompleted, 0});
    I2CInterfaceRecord record{};
    PIRP irp = nullptr;
    query(card_->tuner_device(), GUID_I2C_INTERFACE, sizeof(record), 1, &record.Header,
          /*wait=*/false, &irp);
    PDEVICE_OBJECT tuner = card_->tuner_device();
    card_.reset(); // no bug check for a device deleted under its request
    EXPECT_TRUE(hk::io_device_is_live(tuner));
    EXPECT_FALSE(hk::irp_completed(irp));
}

} // namespace
