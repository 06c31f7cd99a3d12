// The tuner driver as the class driver sees it: registration, start-up,
// the filter it registers, its stream header, the request queue, the command
// table, and the ways device initialization is refused.
#include "tests/tuner/tuner_fixture.h"

#include "platform/kernel/pool/pool.h"
#include "platform/streamclass/filters.h"
#include "tuner/tuner_extension.h"

#include <gmock/gmock.h>

#include <cstring>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

bool same_guid(const GUID& a, const GUID& b) {
    return RtlEqualMemory(&a, &b, sizeof(GUID));
}

// {A19DC0E0-3B39-11D1-905F-0000C0CC16BA} and {A19DC0E1-...}
constexpr GUID kVideoMedium = {
    0xA19DC0E0, 0x3B39, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
constexpr GUID kAudioMedium = {
    0xA19DC0E1, 0x3B39, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};

} // namespace

TEST_F(TunerTest, RegistersWithTheClassDriver) {
    start();
    EXPECT_EQ(image_->entry_status(), STATUS_SUCCESS);
    auto record = sc::registration_of(image_->driver_object());
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->HwInitializationDataSize, sizeof(HW_INITIALIZATION_DATA));
    EXPECT_EQ(record->HwInterrupt, nullptr);
    EXPECT_NE(record->HwReceivePacket, nullptr);
    EXPECT_NE(record->HwCancelPacket, nullptr);
    EXPECT_NE(record->HwRequestTimeoutHandler, nullptr);
    EXPECT_EQ(record->DeviceExtensionSize, sizeof(TunerDeviceExtension));
    EXPECT_EQ(record->PerRequestExtensionSize, sizeof(LIST_ENTRY) + sizeof(void*));
    EXPECT_EQ(record->PerStreamExtensionSize, 0u);
    EXPECT_EQ(record->FilterInstanceExtensionSize, 0u);
    EXPECT_FALSE(record->BusMasterDMA);
    EXPECT_FALSE(record->Dma24BitAddresses);
    EXPECT_EQ(record->BufferAlignment, 4u);
    EXPECT_TRUE(record->TurnOffSynchronization);
    EXPECT_EQ(record->DmaBufferSize, 0u);
    EXPECT_EQ(record->NumNameExtensions, 0u);
}

TEST_F(TunerTest, StartsAndRegistersATunerFilterWithTwoOutputMediums) {
    start();
    ASSERT_EQ(adapter_->status(), STATUS_SUCCESS);
    EXPECT_EQ(adapter_->port_configuration().StreamDescriptorSize, sizeof(HW_STREAM_HEADER));
    EXPECT_EQ(capture_->i2c_queries, 1);
    EXPECT_EQ(capture_->gpio_queries, 1);

    auto filters = sc::filters_in_category(KSCATEGORY_TVTUNER);
    ASSERT_EQ(filters.size(), 1u);
    const sc::FilterRecord& filter = filters[0];
    EXPECT_EQ(filter.device, real_pdo_);
    EXPECT_EQ(filter.pin_count, 2u);
    EXPECT_EQ(filter.directions, (std::vector<BOOL>{TRUE, TRUE}));
    ASSERT_EQ(filter.mediums.size(), 2u);
    EXPECT_TRUE(same_guid(filter.mediums[0].Set, kVideoMedium));
    EXPECT_TRUE(same_guid(filter.mediums[1].Set, kAudioMedium));
    for (const KSPIN_MEDIUM& medium : filter.mediums) {
        EXPECT_EQ(medium.Id, 0u);
        EXPECT_EQ(medium.Flags, 0u);
    }
    EXPECT_TRUE(filter.pin_categories.empty());
}

TEST_F(TunerTest, PublishesTheTunerPropertySetAndATopologyWithOneCategory) {
    start();
    const HW_STREAM_HEADER* header = adapter_->stream_header();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->NumberOfStreams, 0u);
    EXPECT_EQ(header->SizeOfHwStreamInformation, sizeof(HW_STREAM_INFORMATION));
    EXPECT_EQ(header->NumDevEventArrayEntries, 0u);
    EXPECT_EQ(header->DeviceEventsArray, nullptr);
    EXPECT_EQ(header->DeviceEventRoutine, nullptr);
    EXPECT_EQ(header->NumDevMethodArrayEntries, 0);
    EXPECT_EQ(header->DeviceMethodsArray, nullptr);

    ASSERT_EQ(header->NumDevPropArrayEntries, 1u);
    const KSPROPERTY_SET& set = header->DevicePropertiesArray[0];
    EXPECT_TRUE(same_guid(*set.Set, PROPSETID_TUNER));
    EXPECT_EQ(set.FastIoCount, 0u);
    ASSERT_EQ(set.PropertiesCount, 7u);
    struct Item {
        ULONG id;
        bool set;
        ULONG size;
        ULONG serialized;
    };
    const Item expected[] = {
        {KSPROPERTY_TUNER_CAPS, false, sizeof(KSPROPERTY_TUNER_CAPS_S), 0},
        {KSPROPERTY_TUNER_MODE_CAPS, false, sizeof(KSPROPERTY_TUNER_MODE_CAPS_S), 0},
        {KSPROPERTY_TUNER_MODE, true, sizeof(KSPROPERTY_TUNER_MODE_S), 0},
        {KSPROPERTY_TUNER_STANDARD, true, sizeof(KSPROPERTY_TUNER_STANDARD_S),
         sizeof(KSPROPERTY_TUNER_STANDARD_S)},
        {KSPROPERTY_TUNER_FREQUENCY, true, sizeof(KSPROPERTY_TUNER_FREQUENCY_S),
         sizeof(KSPROPERTY_TUNER_FREQUENCY_S)},
        {KSPROPERTY_TUNER_INPUT, true, sizeof(KSPROPERTY_TUNER_INPUT_S),
         sizeof(KSPROPERTY_TUNER_INPUT_S)},
        {KSPROPERTY_TUNER_STATUS, false, sizeof(KSPROPERTY_TUNER_STATUS_S),
         sizeof(KSPROPERTY_TUNER_STATUS_S)},
    };
    for (ULONG i = 0; i < 7; ++i) {
        const KSPROPERTY_ITEM& item = set.PropertyItem[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(item.PropertyId, expected[i].id);
        EXPECT_NE(item.GetPropertyHandler, nullptr) << "every property can be read";
        EXPECT_EQ(item.SetPropertyHandler != nullptr, expected[i].set);
        EXPECT_EQ(item.MinProperty, expected[i].size);
        EXPECT_EQ(item.MinData, expected[i].size);
        EXPECT_EQ(item.SerializedSize, expected[i].serialized);
        EXPECT_EQ(item.Values, nullptr);
        EXPECT_EQ(item.RelationsCount, 0u);
        EXPECT_EQ(item.SupportHandler, nullptr);
    }

    const KSTOPOLOGY* topology = header->Topology;
    ASSERT_NE(topology, nullptr);
    ASSERT_EQ(topology->CategoriesCount, 1u);
    EXPECT_TRUE(same_guid(topology->Categories[0], KSCATEGORY_TVTUNER));
    EXPECT_EQ(topology->TopologyNodesCount, 0u);
    EXPECT_EQ(topology->TopologyNodes, nullptr);
    EXPECT_EQ(topology->TopologyConnectionsCount, 0u);
    EXPECT_EQ(topology->TopologyConnections, nullptr);
    EXPECT_EQ(topology->TopologyNodesNames, nullptr);
    EXPECT_EQ(topology->Reserved, 0u);
}

TEST_F(TunerTest, AShortStreamInformationBufferIsAssertedAndRefused) {
    start();
    HW_STREAM_DESCRIPTOR buffer;
    std::memset(&buffer, 0xCC, sizeof buffer);
    hk::clear_debug_log();
    sc::Reply reply = adapter_->send(SRB_GET_STREAM_INFO, &buffer, sizeof(HW_STREAM_HEADER) - 1);
    EXPECT_FALSE(NT_SUCCESS(reply.status));

    auto asserts = hk::debug_records(hk::DebugRecordKind::Assert);
    ASSERT_EQ(asserts.size(), 1u);
    EXPECT_EQ(asserts[0].file, "tuner/tuner");
    EXPECT_EQ(asserts[0].line, 1068u);
    EXPECT_EQ(asserts[0].text, "pSrb->NumberOfBytesToTransfer >= sizeof(HW_STREAM_HEADER)");

    const auto* bytes = reinterpret_cast<const unsigned char*>(&buffer);
    for (std::size_t i = 0; i < sizeof buffer; ++i)
        ASSERT_EQ(bytes[i], 0xCC) << "byte " << i << " was written";
}

// ---------------------------------------------------------------- commands

namespace {

struct CommandCase {
    const char* name;
    SRB_COMMAND command;
    NTSTATUS status;
    const char* message; // "" when none
};

void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

} // namespace

class TunerCommandTest : public TunerTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(TunerCommandTest, AnswersByTheCommandTable) {
    start(0);
    hk::clear_debug_log();
    clear_bus();
    const CommandCase& c = GetParam();
    sc::Reply reply = adapter_->send(c.command, [](HW_STREAM_REQUEST_BLOCK& srb) {
        srb.CommandData.DeviceState = PowerDeviceD3;
    });
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(log(), c.message);
    EXPECT_TRUE(fake::i2c_calls().empty());
    EXPECT_TRUE(fake::gpio_calls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, TunerCommandTest,
    ::testing::Values(
        CommandCase{"OpenStream", SRB_OPEN_STREAM, STATUS_NOT_IMPLEMENTED, ""},
        CommandCase{"CloseStream", SRB_CLOSE_STREAM, STATUS_NOT_IMPLEMENTED, ""},
        CommandCase{"OpenInstance", SRB_OPEN_DEVICE_INSTANCE, STATUS_NOT_IMPLEMENTED, ""},
        CommandCase{"CloseInstance", SRB_CLOSE_DEVICE_INSTANCE, STATUS_NOT_IMPLEMENTED, ""},
        CommandCase{"UnknownDeviceCommand", SRB_UNKNOWN_DEVICE_COMMAND, STATUS_NOT_IMPLEMENTED, ""},
        CommandCase{"ChangePowerState", SRB_CHANGE_POWER_STATE, STATUS_SUCCESS, ""},
        CommandCase{"PagingOut", SRB_PAGING_OUT_DRIVER, STATUS_SUCCESS, ""},
        CommandCase{"DataIntersection", SRB_GET_DATA_INTERSECTION, STATUS_NOT_IMPLEMENTED,
                    "plimtor: TunerReceivePacket( <other> 0x0000010C )\n"},
        CommandCase{"SurpriseRemoval", SRB_SURPRISE_REMOVAL, STATUS_NOT_IMPLEMENTED,
                    "plimtor: TunerReceivePacket( <other> 0x0000010E )\n"},
        CommandCase{"ReadData", SRB_READ_DATA, STATUS_NOT_IMPLEMENTED,
                    "plimtor: TunerReceivePacket( <other> 0x00000001 )\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TunerTest, ARequestWithoutItsExtensionIsRefusedWithABreakEvenWhenSilent) {
    start(-1);
    hk::clear_debug_log();
    sc::Reply reply = adapter_->send(SRB_GET_DATA_INTERSECTION, [](HW_STREAM_REQUEST_BLOCK& srb) {
        srb.SRBExtension = nullptr;
    });
    EXPECT_EQ(reply.status, STATUS_INVALID_PARAMETER);
    EXPECT_EQ(hk::debug_break_count(), 1u);
    EXPECT_EQ(log(), "");

    reply = adapter_->send(SRB_CHANGE_POWER_STATE,
                           [](HW_STREAM_REQUEST_BLOCK& srb) { srb.HwDeviceExtension = nullptr; });
    EXPECT_EQ(reply.status, STATUS_INVALID_PARAMETER);
    EXPECT_EQ(hk::debug_break_count(), 2u);
}

TEST_F(TunerTest, CancelAndTimeOutOnlySetTheStatus) {
    start();
    auto record = sc::registration_of(image_->driver_object());
    ASSERT_TRUE(record.has_value());
    HW_STREAM_REQUEST_BLOCK srb{};
    srb.Status = STATUS_PENDING;
    record->HwCancelPacket(&srb);
    EXPECT_EQ(srb.Status, STATUS_CANCELLED);
    record->HwRequestTimeoutHandler(&srb);
    EXPECT_EQ(srb.Status, STATUS_SUCCESS);
    EXPECT_EQ(adapter_->outstanding_requests(), 0u) << "nothing was completed for them";
}

// ---------------------------------------------------------------- refusals

TEST_F(TunerTest, ADeviceWithAccessRangesIsRefusedBeforeAnyInterfaceIsAsked) {
    ACCESS_RANGE range{};
    range.RangeLength = 0x1000;
    range.RangeInMemory = TRUE;
    start(0, {range});
    EXPECT_EQ(adapter_->status(), STATUS_NO_SUCH_DEVICE);
    EXPECT_EQ(log(), "plimtor (error): [critical error]\n"
                     "plimtor (error): No access ranges found.\n"
                     "plimtor (error): Memory mapped registers not available.\n"
                     "plimtor (error): Failing tuner driver load!\n");
    EXPECT_EQ(hk::debug_break_count(), 4u) << "one break after each printed error";
    EXPECT_EQ(capture_->i2c_queries, 0);
    EXPECT_EQ(capture_->gpio_queries, 0);
    EXPECT_TRUE(sc::filters_in_category(KSCATEGORY_TVTUNER).empty());
}

TEST_F(TunerTest, TheRefusalIsSilentAtTheInitialDebugLevel) {
    ACCESS_RANGE range{};
    start(-1, {range});
    EXPECT_EQ(adapter_->status(), STATUS_NO_SUCH_DEVICE);
    EXPECT_EQ(log(), "");
    EXPECT_EQ(hk::debug_break_count(), 0u);
}

class TunerTypeRefusedTest : public TunerTest, public ::testing::WithParamInterface<ULONG> {};

TEST_P(TunerTypeRefusedTest, AnUnknownTunerTypeFailsAfterTheInterfacesWereObtained) {
    driver_data_->set_dword("TunerType", GetParam());
    start(0);
    EXPECT_EQ(adapter_->status(), STATUS_ADAPTER_HARDWARE_ERROR);
    EXPECT_EQ(capture_->i2c_queries, 1);
    EXPECT_EQ(capture_->gpio_queries, 1);
    EXPECT_TRUE(sc::filters_in_category(KSCATEGORY_TVTUNER).empty());
}

INSTANTIATE_TEST_SUITE_P(Types, TunerTypeRefusedTest, ::testing::Values(0u, 6u, 0xFFu, 0x200u));

namespace {

struct QueryCase {
    const char* name;
    fake::QueryAnswer i2c;
    fake::QueryAnswer gpio;
    NTSTATUS status;
    int gpio_queries;
    const char* message;
};

void PrintTo(const QueryCase& c, std::ostream* os) {
    *os << c.name;
}

} // namespace

class TunerInterfaceTest : public TunerTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(TunerInterfaceTest, InitializationNeedsBothInterfaces) {
    const QueryCase& c = GetParam();
    capture_->i2c_answer = c.i2c;
    capture_->gpio_answer = c.gpio;
    start(0);
    EXPECT_EQ(adapter_->status(), c.status);
    EXPECT_EQ(capture_->i2c_queries, 1);
    EXPECT_EQ(capture_->gpio_queries, c.gpio_queries);
    if (*c.message) {
        EXPECT_THAT(log(), HasSubstr(c.message));
    } else {
        EXPECT_THAT(log(), Not(HasSubstr("GetInterface failed")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TunerInterfaceTest,
    ::testing::Values(
        QueryCase{"Sync", fake::QueryAnswer::Sync, fake::QueryAnswer::Sync, STATUS_SUCCESS, 1, ""},
        QueryCase{"Pending", fake::QueryAnswer::Pending, fake::QueryAnswer::Pending, STATUS_SUCCESS,
                  1, ""},
        QueryCase{"I2CNotAnswered", fake::QueryAnswer::NotAnswered, fake::QueryAnswer::Sync,
                  STATUS_ADAPTER_HARDWARE_ERROR, 0, "plimtor: I2CGetInterface failed\n"},
        QueryCase{"GpioNotAnswered", fake::QueryAnswer::Sync, fake::QueryAnswer::NotAnswered,
                  STATUS_ADAPTER_HARDWARE_ERROR, 1, "plimtor: GPIOGetInterface failed\n"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

struct PinArrayCase {
    std::uint64_t skip; // 'Wdm ' allocations let through first: the five registry reads
    const char* message;
};

void PrintTo(const PinArrayCase& c, std::ostream* os) {
    *os << c.skip;
}

} // namespace

class TunerPinArrayTest : public TunerTest, public ::testing::WithParamInterface<PinArrayCase> {};

TEST_P(TunerPinArrayTest, AFailedAllocationFailsTheDeviceAndLeaksNothing) {
    load(0);
    hk::AllocationFault fault;
    fault.tag = NT_MAKE_TAG('W', 'd', 'm', ' ');
    fault.image = "plimtor";
    fault.skip = GetParam().skip;
    hk::inject_allocation_fault(fault);
    start_device();
    hk::clear_allocation_faults();
    EXPECT_EQ(adapter_->status(), STATUS_ADAPTER_HARDWARE_ERROR);
    EXPECT_THAT(log(), HasSubstr(GetParam().message));
    // The array already obtained is freed at uninitialization; the unload in
    // TearDown checks that nothing is left.
}

INSTANTIATE_TEST_SUITE_P(
    Arrays, TunerPinArrayTest,
    ::testing::Values(
        PinArrayCase{5, "plimtor (error): pTVTunerPinsMediumInfo: ExAllocatePoolWithTag failed\n"},
        PinArrayCase{
            6, "plimtor (error): pTVTunerPinsDirectionInfo: ExAllocatePoolWithTag failed\n"}));

TEST_F(TunerTest, AFailedFilterRegistrationFailsCompletionButStillResetsTheDemodulator) {
    driver_data_->set_dword("TunerMode", KSPROPERTY_TUNER_MODE_ATSC);
    sc::fail_filter_registrations(STATUS_INSUFFICIENT_RESOURCES);
    start(0);
    EXPECT_EQ(adapter_->initialization_complete_status(), STATUS_UNSUCCESSFUL);
    EXPECT_THAT(log(), HasSubstr("plimtor: TunerCompleteInitialization failed\n"));
    EXPECT_EQ(reset_line(),
              (std::vector<std::string>{"mask 8 value 0 @0ms", "mask 8 value 8 @100ms"}));
}

TEST_F(TunerTest, UninitializationFreesThePinArrays) {
    start();
    EXPECT_EQ(hk::pool_live_allocations("plimtor").size(), 2u);
    EXPECT_EQ(adapter_->stop(), STATUS_SUCCESS);
    EXPECT_TRUE(hk::pool_live_allocations("plimtor").empty());
}

TEST_F(TunerTest, EachImageMakesItsBusMutexOnceForAllItsDevices) {
    start();
    FAST_MUTEX& mutex = image_->variable<FAST_MUTEX>("I2CBusMutex");
    EXPECT_EQ(image_->variable<ULONG>("I2CBusMutexReady"), 1u);
    EXPECT_EQ(mutex.Count, 1) << "made, and free between requests";

    // A second device of the same image finds the mutex made and leaves it.
    mutex.Contention = 0x55;
    sc::DeviceOptions options;
    options.lower_device = capture_->device();
    options.real_pdo = real_pdo_;
    options.name = "tuner-2";
    auto second = sc::Adapter::start(image_, options);
    ASSERT_EQ(second->status(), STATUS_SUCCESS);
    EXPECT_EQ(mutex.Contention, 0x55u);
    mutex.Contention = 0;
    second.reset();

    // Another image of the same driver has a mutex of its own, not made yet.
    auto other = ldr::Image::load("plimtor");
    EXPECT_NE(&other->variable<FAST_MUTEX>("I2CBusMutex"), &mutex);
    EXPECT_EQ(other->variable<ULONG>("I2CBusMutexReady"), 0u);
    EXPECT_TRUE(other->unload().clean());
}
