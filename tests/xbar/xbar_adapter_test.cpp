// The crossbar adapter: its registration, the device's start-up on the card,
// the commands the class driver sends, and the device's answers to requests
// that are malformed or come at odd times.
#include "tests/xbar/xbar_fixture.h"

#include "platform/streamclass/filters.h"
#include "xbar/xbar_extension.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace xbartest {
namespace {

class XBarAdapterTest : public XBarTest {};

// {A19DC0E0-3B39-11D1-905F-0000C0CC16BA} and its siblings differ in the
// last digit of the first group only.
GUID medium_set(ULONG last_digits) {
    return GUID{
        0xA19DC0E0 | last_digits, 0x3B39, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
}

bool same_guid(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

TEST_F(XBarAdapterTest, RegistersWithTheClassDriverAndSerializesItsOwnRequests) {
    load(2);
    EXPECT_EQ(image_->entry_status(), STATUS_SUCCESS);
    EXPECT_EQ(log(), "morvid: DriverEntry()\n");
    auto hw = sc::registration_of(image_->driver_object());
    ASSERT_TRUE(hw.has_value());
    EXPECT_EQ(hw->HwInitializationDataSize, sizeof(HW_INITIALIZATION_DATA));
    EXPECT_EQ(hw->HwInterrupt, nullptr);
    EXPECT_NE(hw->HwReceivePacket, nullptr);
    EXPECT_NE(hw->HwCancelPacket, nullptr);
    EXPECT_NE(hw->HwRequestTimeoutHandler, nullptr);
    EXPECT_EQ(hw->DeviceExtensionSize, sizeof(XBarDeviceExtension));
    EXPECT_EQ(hw->PerRequestExtensionSize, sizeof(SRB_EXTENSION));
    EXPECT_EQ(hw->PerStreamExtensionSize, 0u);
    EXPECT_EQ(hw->FilterInstanceExtensionSize, 0u);
    EXPECT_FALSE(hw->BusMasterDMA);
    EXPECT_FALSE(hw->Dma24BitAddresses);
    EXPECT_EQ(hw->BufferAlignment, 4u);
    EXPECT_TRUE(hw->TurnOffSynchronization);
    EXPECT_EQ(hw->DmaBufferSize, 0u);
    EXPECT_EQ(hw->NumNameExtensions, 0u);
}

TEST_F(XBarAdapterTest, IsSilentWithTheInitialDebugLevel) {
    image_ = ldr::Image::load("vandik");
    EXPECT_EQ(image_->variable<LONG>("DebugLevel"), -1);
    EXPECT_EQ(image_->variable<LONG>("BreakOnError"), 1);
    start_device();
    ASSERT_EQ(adapter_->status(), STATUS_SUCCESS);
    set_route(3, 1);
    set_route(7, 0); // refused, quietly
    EXPECT_EQ(log(), "");
    EXPECT_EQ(breaks(), 0u);
}

TEST_F(XBarAdapterTest, StartsAboveTheCaptureDriverAndRegistersTheCrossbarFilter) {
    start();
    ASSERT_EQ(adapter_->status(), STATUS_SUCCESS);
    EXPECT_EQ(adapter_->initialization_complete_status(), STATUS_SUCCESS);
    EXPECT_EQ(adapter_->port_configuration().StreamDescriptorSize, sizeof(HW_STREAM_HEADER));

    // The bus interfaces, GPIO first; then the video route of the settings.
    auto queries = card_->trace().queries();
    ASSERT_EQ(queries.size(), 3u);
    EXPECT_EQ(queries[0].kind, card::QueryKind::GpioInterface);
    EXPECT_EQ(queries[1].kind, card::QueryKind::I2cInterface);
    EXPECT_EQ(queries[2].kind, card::QueryKind::VideoCommand);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(queries[i].size, sizeof(GPIOInterfaceRecord)); // 24 bytes on a 32-bit target
        EXPECT_EQ(queries[i].version, 1);
        EXPECT_TRUE(queries[i].filled);
    }

    auto filters = sc::filters_in_category(KSCATEGORY_CROSSBAR);
    ASSERT_EQ(filters.size(), 1u);
    const sc::FilterRecord& filter = filters[0];
    EXPECT_EQ(filter.device, card_->crossbar_device());
    ASSERT_EQ(filter.pin_count, 7u);
    EXPECT_EQ(filter.directions,
              (std::vector<BOOL>{FALSE, FALSE, FALSE, FALSE, FALSE, TRUE, TRUE}));
    EXPECT_TRUE(filter.pin_categories.empty());
    const GUID expected[7] = {GUID_NULL,       medium_set(0x0), GUID_NULL, medium_set(0x3),
                              medium_set(0x5), medium_set(0x4), GUID_NULL};
    for (int pin = 0; pin < 7; ++pin) {
        SCOPED_TRACE(pin);
        EXPECT_TRUE(same_guid(filter.mediums[pin].Set, expected[pin]));
        EXPECT_EQ(filter.mediums[pin].Id, 0u);
        EXPECT_EQ(filter.mediums[pin].Flags, 0u);
    }

    EXPECT_EQ(log(), "morvid: DriverEntry()\n"
                     "morvid: AdapterReceivePacket()\n"
                     "morvid: HWInitialize()\n"
                     "morvid: AdapterReceivePacket()\n"
                     "morvid: AdapterGetStreamInfo()\n"
                     "morvid: AdapterReceivePacket()\n"
                     "morvid: AdapterCompleteInitialization()\n"
                     "morvid: ResetBTSCChip\n");
}

TEST_F(XBarAdapterTest, TheStreamHeaderDescribesAFilterWithOnlyTheCrossbarPropertySet) {
    start();
    const HW_STREAM_HEADER* header = adapter_->stream_header();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->NumberOfStreams, 0u);
    EXPECT_EQ(header->SizeOfHwStreamInformation, sizeof(HW_STREAM_INFORMATION));
    ASSERT_EQ(header->NumDevPropArrayEntries, 1u);
    const KSPROPERTY_SET& set = header->DevicePropertiesArray[0];
    EXPECT_TRUE(same_guid(*set.Set, PROPSETID_VIDCAP_CROSSBAR));
    ASSERT_EQ(set.PropertiesCount, 4u);
    EXPECT_EQ(set.FastIoCount, 0u);
    struct Item {
        ULONG id;
        bool set;
        ULONG size;
        ULONG serialized;
    };
    const Item items[4] = {
        {KSPROPERTY_CROSSBAR_CAPS, false, sizeof(KSPROPERTY_CROSSBAR_CAPS_S), 4},
        {KSPROPERTY_CROSSBAR_CAN_ROUTE, false, sizeof(KSPROPERTY_CROSSBAR_ROUTE_S), 4},
        {KSPROPERTY_CROSSBAR_ROUTE, true, sizeof(KSPROPERTY_CROSSBAR_ROUTE_S), 4},
        {KSPROPERTY_CROSSBAR_PININFO, false, sizeof(KSPROPERTY_CROSSBAR_PININFO_S), 0},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const KSPROPERTY_ITEM& item = set.PropertyItem[i];
        EXPECT_EQ(item.PropertyId, items[i].id);
        EXPECT_TRUE(item.GetSupported);
        EXPECT_EQ(item.SetSupported != 0, items[i].set);
        EXPECT_EQ(item.MinProperty, items[i].size);
        EXPECT_EQ(item.MinData, items[i].size);
        EXPECT_EQ(item.SerializedSize, items[i].serialized);
        EXPECT_EQ(item.Values, nullptr);
        EXPECT_EQ(item.RelationsCount, 0u);
        EXPECT_EQ(item.SupportHandler, nullptr);
    }
    EXPECT_EQ(header->NumDevEventArrayEntries, 0u);
    EXPECT_EQ(header->DeviceEventsArray, nullptr);
    ASSERT_NE(header->Topology, nullptr);
    ASSERT_EQ(header->Topology->CategoriesCount, 1u);
    EXPECT_TRUE(same_guid(header->Topology->Categories[0], KSCATEGORY_CROSSBAR));
    EXPECT_EQ(header->Topology->TopologyNodesCount, 0u);
    EXPECT_EQ(header->Topology->TopologyConnectionsCount, 0u);
    EXPECT_EQ(header->Topology->TopologyNodesNames, nullptr);
    EXPECT_EQ(header->DeviceEventRoutine, nullptr);
    EXPECT_EQ(header->NumDevMethodArrayEntries, 0);
    EXPECT_EQ(header->DeviceMethodsArray, nullptr);
}

TEST_F(XBarAdapterTest, AShortStreamInformationBufferIsAssertedAndNotWritten) {
    start();
    clear_observations();
    std::vector<std::uint8_t> buffer(sizeof(HW_STREAM_HEADER), 0xAB);
    sc::Reply reply = adapter_->send(SRB_GET_STREAM_INFO, buffer.data(),
                                     static_cast<ULONG>(sizeof(HW_STREAM_HEADER) - 1));
    EXPECT_EQ(reply.status, STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(sizeof(HW_STREAM_HEADER), 0xAB));
    auto asserts = hk::debug_records(hk::DebugRecordKind::Assert);
    ASSERT_EQ(asserts.size(), 1u);
    EXPECT_EQ(asserts[0].text, "pSrb->NumberOfBytesToTransfer >= sizeof(HW_STREAM_HEADER)");
    EXPECT_EQ(asserts[0].file, "xbar/xbar");
}

TEST_F(XBarAdapterTest, ADeviceWithAnAccessRangeIsRefusedWithTheCountInHexadecimal) {
    std::vector<ACCESS_RANGE> ranges(0x1A);
    start(2, ranges);
    EXPECT_EQ(adapter_->initialize_status(), STATUS_NO_SUCH_DEVICE);
    EXPECT_FALSE(adapter_->running());
    EXPECT_EQ(printed("morvid (error): illegal NumberOfAccessRanges = 1a\n"), 1u);
    EXPECT_EQ(breaks(), 1u);
    // Nothing was asked of the capture driver, and the settings were not read.
    EXPECT_TRUE(card_->trace().queries().empty());
    EXPECT_EQ(adapter_->extension_as<XBarDeviceExtension>().ulAudioType, 0u);
    EXPECT_EQ(route_state(), (std::vector<LONG>{1, 3}));
    // The class driver still sends the uninitialization: the device answers it.
    EXPECT_EQ(adapter_->stop(), STATUS_SUCCESS);
    EXPECT_EQ(printed("morvid: HWUnInitialize()\n"), 1u);
}

struct CommandCase {
    SRB_COMMAND command;
    NTSTATUS status;
    const char* message; // after "AdapterReceivePacket()\n"
};

// Cases print by name, not as raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << "command 0x" << std::hex << c.command;
}

class XBarCommandTest : public XBarTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(XBarCommandTest, AnswersTheCommandWithItsStatusAndTrace) {
    start();
    clear_observations();
    const CommandCase& c = GetParam();
    EXPECT_EQ(adapter_->send(c.command).status, c.status);
    EXPECT_EQ(log(), std::string("morvid: AdapterReceivePacket()\n") + c.message);
    EXPECT_TRUE(card_->trace().transactions().empty());
    EXPECT_TRUE(gpio_writes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, XBarCommandTest,
    ::testing::Values(
        CommandCase{SRB_OPEN_STREAM, STATUS_NOT_IMPLEMENTED,
                    "morvid: SRB_OPEN_STREAM: not implemented\n"},
        CommandCase{SRB_CLOSE_STREAM, STATUS_NOT_IMPLEMENTED,
                    "morvid: SRB_CLOSE_STREAM: not implemented\n"},
        CommandCase{SRB_OPEN_DEVICE_INSTANCE, STATUS_NOT_IMPLEMENTED,
                    "morvid: SRB_OPEN_DEVICE_INSTANCE: not implemented\n"},
        CommandCase{SRB_CLOSE_DEVICE_INSTANCE, STATUS_NOT_IMPLEMENTED,
                    "morvid: SRB_CLOSE_DEVICE_INSTANCE: not implemented\n"},
        CommandCase{SRB_UNKNOWN_DEVICE_COMMAND, STATUS_NOT_IMPLEMENTED,
                    "morvid: SRB_UNKNOWN_DEVICE_COMMAND: not implemented\n"},
        CommandCase{SRB_PAGING_OUT_DRIVER, STATUS_SUCCESS,
                    "morvid: SRB_PAGING_OUT_DRIVER: not implemented\n"},
        CommandCase{SRB_CHANGE_POWER_STATE, STATUS_SUCCESS, "morvid: AdapterSetPowerState()\n"},
        CommandCase{SRB_UNINITIALIZE_DEVICE, STATUS_SUCCESS, "morvid: HWUnInitialize()\n"},
        CommandCase{SRB_GET_DATA_INTERSECTION, STATUS_NOT_IMPLEMENTED,
                    "morvid: AdapterReceivePacket( <other> 0x0000010C )\n"},
        CommandCase{SRB_SURPRISE_REMOVAL, STATUS_NOT_IMPLEMENTED,
                    "morvid: AdapterReceivePacket( <other> 0x0000010E )\n"},
        CommandCase{SRB_READ_DATA, STATUS_NOT_IMPLEMENTED,
                    "morvid: AdapterReceivePacket( <other> 0x00000001 )\n"}),
    [](const auto& info) { return "Command" + std::to_string(info.param.command); });

TEST_F(XBarAdapterTest, EveryPowerStateIsAcceptedAndNothingChanges) {
    start();
    clear_observations();
    for (DEVICE_POWER_STATE state : {PowerDeviceD3, PowerDeviceD0, PowerDeviceD1}) {
        sc::Reply reply =
            adapter_->send(SRB_CHANGE_POWER_STATE, [state](HW_STREAM_REQUEST_BLOCK& srb) {
                srb.CommandData.DeviceState = state;
            });
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
    }
    EXPECT_TRUE(card_->trace().queries().empty());
    EXPECT_TRUE(gpio_writes().empty());
    EXPECT_EQ(routed_input(0), 1u);
}

// Warnings print from level 1, trace lines from level 2, errors from 0.
TEST_F(XBarAdapterTest, MessagesPrintByTheirLevel) {
    struct Case {
        LONG level;
        std::size_t trace, warning, error;
    };
    for (Case c : {Case{-1, 0, 0, 0}, Case{0, 0, 0, 1}, Case{1, 0, 1, 1}, Case{2, 1, 1, 1}}) {
        SCOPED_TRACE(c.level);
        stop_and_unload();
        driver_data_->set_dword("AudioType", 5); // an error at the audio route
        start(c.level);
        clear_observations();
        adapter_->send(SRB_GET_DATA_INTERSECTION);
        set_route(3, 1);
        EXPECT_EQ(printed("morvid: AdapterReceivePacket()\n"), 2 * c.trace);
        EXPECT_EQ(printed("morvid: AdapterReceivePacket( <other> 0x0000010C )\n"), c.warning);
        EXPECT_EQ(printed("morvid (error): Registry key: AudioType value is invalid\n"), c.error);
        EXPECT_EQ(breaks(), c.error) << "a printed error stops in the debugger";
    }
}

struct ExtensionCase {
    const char* name;
    bool drop_device_extension;
    bool drop_request_extension;
};

void PrintTo(const ExtensionCase& c, std::ostream* os) {
    *os << c.name;
}

class XBarMissingExtensionTest : public XBarTest,
                                 public ::testing::WithParamInterface<ExtensionCase> {};

// Whatever the switches say, such a request stops in the debugger, once.
TEST_P(XBarMissingExtensionTest, IsRefusedWithABreakInEveryCase) {
    load(-1, 0);
    start_device();
    clear_observations();
    const ExtensionCase& c = GetParam();
    sc::Reply reply = adapter_->send(SRB_GET_DEVICE_PROPERTY, [&c](HW_STREAM_REQUEST_BLOCK& srb) {
        if (c.drop_device_extension)
            srb.HwDeviceExtension = nullptr;
        if (c.drop_request_extension)
            srb.SRBExtension = nullptr;
    });
    EXPECT_EQ(reply.status, STATUS_INVALID_PARAMETER);
    EXPECT_EQ(breaks(), 1u);
    EXPECT_EQ(log(), "");

    image_->variable<LONG>("DebugLevel") = 0;
    image_->variable<LONG>("BreakOnError") = 1;
    clear_observations();
    reply = adapter_->send(SRB_GET_DEVICE_PROPERTY, [&c](HW_STREAM_REQUEST_BLOCK& srb) {
        if (c.drop_device_extension)
            srb.HwDeviceExtension = nullptr;
        if (c.drop_request_extension)
            srb.SRBExtension = nullptr;
    });
    EXPECT_EQ(reply.status, STATUS_INVALID_PARAMETER);
    EXPECT_EQ(log(), "morvid (error): AdapterReceivePacket(): NULL parameter\n");
    EXPECT_EQ(breaks(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Extensions, XBarMissingExtensionTest,
                         ::testing::Values(ExtensionCase{"device", true, false},
                                           ExtensionCase{"request", false, true},
                                           ExtensionCase{"both", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AudioTypeStart {
    std::uint32_t audio_type;
    std::vector<std::string> gpio;          // "mask/value" of each write
    std::vector<std::string> btsc_messages; // what the processor took
};

void PrintTo(const AudioTypeStart& c, std::ostream* os) {
    *os << "AudioType " << c.audio_type;
}

class XBarCompleteInitializationTest : public XBarTest,
                                       public ::testing::WithParamInterface<AudioTypeStart> {};

// The processor is reset only when it is the audio hardware; the routes are
// restored whatever the hardware: the remembered video source, audio muted.
TEST_P(XBarCompleteInitializationTest, ResetsTheProcessorOnlyForAudioTypeOneAndRestoresTheRoutes) {
    const AudioTypeStart& c = GetParam();
    driver_data_->set_dword("AudioType", c.audio_type);
    driver_data_->set_dword("LastVideoSource", 2);
    if (c.audio_type != 1)
        use_gpio_switch_card();
    start();
    ASSERT_EQ(adapter_->status(), STATUS_SUCCESS);

    std::vector<std::string> gpio;
    for (const card::GpioRecord& w : gpio_writes()) {
        char text[32];
        std::snprintf(text, sizeof text, "%02X/%02X", w.mask, w.value);
        gpio.emplace_back(text);
    }
    EXPECT_EQ(gpio, c.gpio);
    EXPECT_EQ(btsc_messages(), c.btsc_messages);
    EXPECT_EQ(printed("morvid: ResetBTSCChip\n"), c.audio_type == 1 ? 1u : 0u);

    auto commands = video_commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].value, 3u);
    EXPECT_EQ(card_->video_source(), 3u);
    EXPECT_EQ(audio(), c.audio_type == 2 ? "muted (unknown switch pattern)" : "muted");
    EXPECT_EQ(routed_input(1), kNoInput);
}

INSTANTIATE_TEST_SUITE_P(
    AudioTypes, XBarCompleteInitializationTest,
    ::testing::Values(AudioTypeStart{0, {"9F/83"}, {}},
                      AudioTypeStart{1,
                                     {"08/00", "08/FF"},
                                     {"12 00 00 00 00", "10 00 20 00 00", "10 00 30 00 00"}},
                      AudioTypeStart{2, {}, {}}),
    [](const auto& info) { return "AudioType" + std::to_string(info.param.audio_type); });

struct StartOrderCase {
    std::uint32_t audio_type;
    std::vector<std::string> steps; // what the card saw, in order
};

void PrintTo(const StartOrderCase& c, std::ostream* os) {
    *os << "AudioType " << c.audio_type;
}

class XBarStartOrderTest : public XBarTest, public ::testing::WithParamInterface<StartOrderCase> {
  protected:
    // The crossbar's GPIO writes, video commands and I2C transactions, in the
    // order the card saw them.
    std::vector<std::string> steps() const {
        std::vector<std::pair<std::uint64_t, std::string>> seen;
        char text[64];
        for (const card::GpioRecord& w : gpio_writes()) {
            std::snprintf(text, sizeof text, "gpio %02X/%02X", w.mask, w.value);
            seen.emplace_back(w.seq, text);
        }
        for (const card::QueryRecord& q : video_commands()) {
            std::snprintf(text, sizeof text, "video %u", static_cast<unsigned>(q.value));
            seen.emplace_back(q.seq, text);
        }
        for (const card::I2cTransactionRecord& t : card_->trace().transactions())
            if (t.client == "crossbar") {
                std::string line = "i2c";
                for (std::uint8_t b : t.bytes) {
                    std::snprintf(text, sizeof text, " %02X", b);
                    line += text;
                }
                seen.emplace_back(t.seq, line);
            }
        std::sort(seen.begin(), seen.end());
        std::vector<std::string> out;
        for (auto& [seq, line] : seen)
            out.push_back(line);
        return out;
    }
};

// The processor's reset pulse comes first, so that what follows finds it out
// of reset; then the remembered video source; then the audio route (muted).
TEST_P(XBarStartOrderTest, ResetsThenSendsTheVideoSourceThenRoutesTheAudio) {
    const StartOrderCase& c = GetParam();
    driver_data_->set_dword("AudioType", c.audio_type);
    driver_data_->set_dword("LastVideoSource", 2);
    if (c.audio_type != 1)
        use_gpio_switch_card();
    start();
    ASSERT_EQ(adapter_->status(), STATUS_SUCCESS);
    EXPECT_EQ(steps(), c.steps);
}

INSTANTIATE_TEST_SUITE_P(
    AudioTypes, XBarStartOrderTest,
    ::testing::Values(StartOrderCase{0, {"video 3", "gpio 9F/83"}},
                      StartOrderCase{1,
                                     {"gpio 08/00", "gpio 08/FF", "video 3", "i2c 12 00 00 00 00",
                                      "i2c 10 00 20 00 00", "i2c 10 00 30 00 00"}},
                      StartOrderCase{2, {"video 3"}}),
    [](const auto& info) { return "AudioType" + std::to_string(info.param.audio_type); });

TEST_F(XBarAdapterTest, AFailedFilterRegistrationStillSetsUpTheHardware) {
    load();
    sc::fail_filter_registrations(STATUS_INSUFFICIENT_RESOURCES);
    start_device();
    EXPECT_EQ(adapter_->initialization_complete_status(), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_TRUE(sc::filters_in_category(KSCATEGORY_CROSSBAR).empty());
    EXPECT_EQ(gpio_writes().size(), 2u) << "the reset pulse";
    EXPECT_EQ(btsc_messages().size(), 3u) << "the mute";
    EXPECT_EQ(video_commands().size(), 1u);
}

// The video command's completion routine hands the request back to its
// sender and tells when it finds the sender's event already signalled.
TEST_F(XBarAdapterTest, TheCompletionRoutineSignalsTheSenderAndKeepsTheRequest) {
    load(2);
    using Routine = NTSTATUS(NTAPI*)(PDEVICE_OBJECT, PIRP, PVOID);
    auto routine = reinterpret_cast<Routine>(
        image_->find_symbol("_Z24IoSynchCompletionRoutineP14_DEVICE_OBJECTP4_IRPPv"));
    ASSERT_NE(routine, nullptr);
    hk::clear_debug_log();
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    EXPECT_EQ(routine(nullptr, nullptr, &event), STATUS_MORE_PROCESSING_REQUIRED);
    EXPECT_NE(KeReadStateEvent(&event), 0);
    EXPECT_EQ(log(), "");
    EXPECT_EQ(routine(nullptr, nullptr, &event), STATUS_MORE_PROCESSING_REQUIRED);
    EXPECT_EQ(log().rfind("morvid: KeSetEvent on already-signaled event ", 0), 0u) << log();
    EXPECT_EQ(breaks(), 0u);
}

} // namespace
} // namespace xbartest
