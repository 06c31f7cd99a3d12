// The crossbar's settings in the registry and the video-source command: what
// a device starts on for each LastVideoSource and AudioType, what it does
// without its key, and how the command reaches the capture driver.
#include "tests/xbar/xbar_fixture.h"

#include "platform/kernel/registry/device_registry.h"
#include "platform/kernel/pool/pool.h"

namespace xbartest {
namespace {

class XBarSettingsTest : public XBarTest {};

struct StoredSettings {
    const char* name;
    std::optional<std::uint32_t> last_video_source; // none: value missing
    std::optional<hk::RegistryValue> audio_type;    // none: value missing
    ULONG video_route;                              // what the device starts on
    ULONG video_source;                             // what the capture driver selects
    bool btsc;                                      // the processor is the audio hardware
    bool audio_type_read_fails;
};

// Cases print by name, not as raw bytes.
void PrintTo(const StoredSettings& c, std::ostream* os) {
    *os << c.name;
}

class XBarStoredSettingsTest : public XBarTest,
                               public ::testing::WithParamInterface<StoredSettings> {};

// The audio route always starts muted; the video route only on a video input.
TEST_P(XBarStoredSettingsTest, StartsOnTheCheckedVideoRouteWithTheAudioMuted) {
    const StoredSettings& c = GetParam();
    driver_data_->delete_value("LastVideoSource");
    driver_data_->delete_value("AudioType");
    if (c.last_video_source)
        driver_data_->set_dword("LastVideoSource", *c.last_video_source);
    if (c.audio_type)
        driver_data_->set_value("AudioType", *c.audio_type);
    if (!c.btsc)
        use_gpio_switch_card();
    start(0);
    ASSERT_EQ(adapter_->status(), STATUS_SUCCESS);

    EXPECT_EQ(route_state(), (std::vector<LONG>{static_cast<LONG>(c.video_route), -1}));
    EXPECT_EQ(routed_input(0), c.video_route);
    EXPECT_EQ(routed_input(1), kNoInput);
    EXPECT_EQ(card_->video_source(), c.video_source);
    EXPECT_EQ(audio(), "muted");
    if (c.btsc) {
        EXPECT_EQ(gpio_writes().size(), 2u) << "the reset pulse";
        EXPECT_EQ(btsc_messages().size(), 3u) << "the mute";
    } else {
        auto writes = gpio_writes();
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].value, 0x83u);
    }
    EXPECT_EQ(printed("morvid: ReadRegistryValues(Micronas) failed\n"),
              c.audio_type_read_fails ? 1u : 0u);
    // Reading writes nothing back.
    EXPECT_EQ(stored_last_video_source(), c.last_video_source);
}

INSTANTIATE_TEST_SUITE_P(
    Registry, XBarStoredSettingsTest,
    ::testing::Values(
        StoredSettings{"Composite", 2, hk::RegistryValue::dword(1), 2, 3, true, false},
        StoredSettings{"SVideo", 0, hk::RegistryValue::dword(1), 0, 1, true, false},
        StoredSettings{"LastVideoSourceMissing", std::nullopt, hk::RegistryValue::dword(1), 1, 2,
                       true, false},
        StoredSettings{"TunerAudioInput", 3, hk::RegistryValue::dword(1), 1, 2, true, false},
        StoredSettings{"LineAudioInput", 4, hk::RegistryValue::dword(1), 1, 2, true, false},
        StoredSettings{"NoSuchInput", 9, hk::RegistryValue::dword(1), 1, 2, true, false},
        StoredSettings{"NoInput", 0xFFFFFFFF, hk::RegistryValue::dword(1), 1, 2, true, false},
        StoredSettings{"AudioTypeHighHalfIgnored", 2, hk::RegistryValue::dword(0x00010001), 2, 3,
                       true, false},
        StoredSettings{"AudioTypeTenBytes", 2,
                       hk::RegistryValue::binary({1, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}),
                       2, 3, true, false},
        StoredSettings{"AudioTypeGpioSwitch", 1, hk::RegistryValue::dword(0), 1, 2, false, false},
        StoredSettings{"AudioTypeMissing", 0, std::nullopt, 0, 1, false, true},
        StoredSettings{"AudioTypeTooLong", 0,
                       hk::RegistryValue::binary(std::vector<std::uint8_t>(11, 1)), 0, 1, false,
                       true}),
    [](const auto& info) { return std::string(info.param.name); });

// Without its key the device starts from the load-time route state, (1, 3),
// with the GPIO switch: tuner video, and the tuner audio already switched in.
TEST_F(XBarSettingsTest, AMissingDriverKeyLeavesTheLoadTimeRoutesAndTheGpioSwitch) {
    hk::unbind_driver_key(card_->crossbar_device());
    use_gpio_switch_card();
    start(0);
    ASSERT_EQ(adapter_->status(), STATUS_SUCCESS);
    EXPECT_EQ(printed("morvid (error): ReadRegistryValues(): OpenDriverKey() failed\n"), 1u);
    EXPECT_EQ(route_state(), (std::vector<LONG>{1, 3}));
    EXPECT_EQ(card_->video_source(), 2u);
    auto writes = gpio_writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].mask, 0x9Fu);
    EXPECT_EQ(writes[0].value, 0x0Eu);
    EXPECT_EQ(audio(), "tuner audio");
    EXPECT_EQ(routed_input(1), 3u);
    EXPECT_TRUE(btsc_messages().empty());

    // Nothing to write to either: the route is made and reported unsaved.
    clear_observations();
    ASSERT_EQ(set_route(0, 0).status, STATUS_SUCCESS);
    EXPECT_EQ(card_->video_source(), 1u);
    EXPECT_EQ(printed("morvid (error): WriteRegistryValues(): OpenDriverKey() failed\n"), 1u);
    EXPECT_EQ(routed_input(0), 0u);
}

TEST_F(XBarSettingsTest, AMissingDriverDataSubkeyIsAMissingKey) {
    driver_key_->delete_subkey("DriverData");
    use_gpio_switch_card();
    start(0);
    EXPECT_EQ(printed("morvid (error): ReadRegistryValues(): OpenDriverKey() failed\n"), 1u);
    EXPECT_EQ(route_state(), (std::vector<LONG>{1, 3}));
    EXPECT_EQ(gpio_writes().at(0).value, 0x0Eu);
}

TEST_F(XBarSettingsTest, EveryAcceptedRouteWritesLastVideoSourceAsADword) {
    start();
    std::vector<std::uint32_t> written;
    driver_data_->set_write_hook([&](std::string_view name, const hk::RegistryValue& value) {
        EXPECT_EQ(name, "LastVideoSource");
        EXPECT_EQ(value.type, static_cast<ULONG>(REG_DWORD));
        EXPECT_EQ(value.data.size(), 4u);
        written.push_back(value.as_dword().value_or(0xBAD));
        return STATUS_SUCCESS;
    });
    set_route(2, 0);
    set_route(3, 1);
    set_route(3, 0); // refused: nothing written
    set_route(kNoInput, 1);
    set_route(0, 0);
    EXPECT_EQ(written, (std::vector<std::uint32_t>{2, 2, 2, 0}));
}

// A failed write is not looked at: the route stands.
TEST_F(XBarSettingsTest, ARefusedRegistryWriteGoesUnnoticed) {
    start();
    driver_data_->set_write_hook(
        [](std::string_view, const hk::RegistryValue&) { return STATUS_ACCESS_DENIED; });
    clear_observations();
    KSPROPERTY_CROSSBAR_ROUTE_S answer{};
    EXPECT_EQ(set_route(2, 0, answer).status, STATUS_SUCCESS);
    EXPECT_EQ(answer.CanRoute, 1u);
    EXPECT_EQ(stored_last_video_source(), 1u);
    EXPECT_EQ(routed_input(0), 2u);
    EXPECT_EQ(log().find("morvid (error)"), std::string::npos);
}

TEST_F(XBarSettingsTest, TheVideoCommandIsOneQueryInterfaceRequestOfSizeEightAndVersionOne) {
    start();
    clear_observations();
    ASSERT_EQ(set_route(0, 0).status, STATUS_SUCCESS);
    auto queries = card_->trace().queries();
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].kind, card::QueryKind::VideoCommand);
    EXPECT_EQ(queries[0].client, "crossbar");
    EXPECT_EQ(queries[0].size, 8);
    EXPECT_EQ(queries[0].version, 1);
    EXPECT_EQ(queries[0].command, 0x40000001u);
    EXPECT_EQ(queries[0].value, 1u);
    EXPECT_EQ(queries[0].status, STATUS_SUCCESS);
    EXPECT_EQ(card_->video_source(), 1u);
    // The request was ours and is freed.
    EXPECT_TRUE(hk::pool_live_allocations("vandik").empty());
}

// The capture driver's answer is not examined: the command counts as sent.
TEST_F(XBarSettingsTest, ACaptureDriverThatIgnoresTheCommandLeavesTheRouteMadeAndUnwarned) {
    start();
    card_->set_answer(card::QueryKind::VideoCommand,
                      card::QueryAnswer{card::AnswerMode::NotAnswered});
    clear_observations();
    ASSERT_EQ(set_route(2, 0).status, STATUS_SUCCESS);
    EXPECT_EQ(card_->video_source(), 2u) << "the capture driver kept its input";
    EXPECT_EQ(video_commands().at(0).status, STATUS_NOT_SUPPORTED);
    EXPECT_EQ(routed_input(0), 2u);
    EXPECT_EQ(stored_last_video_source(), 2u);
    EXPECT_EQ(log().find("Failed to send video command"), std::string::npos);
}

TEST_F(XBarSettingsTest, AnAnswerFromTheCaptureDriversThreadIsWaitedFor) {
    start();
    card_->set_answer(card::QueryKind::VideoCommand,
                      card::QueryAnswer{card::AnswerMode::Pending, 30 * hk::kMillisecond});
    clear_observations();
    const hk::VirtualTime sent = hk::now();
    sc::Reply reply = set_route(2, 0);
    EXPECT_EQ(reply.status, STATUS_SUCCESS);
    EXPECT_GE(reply.completed_at - sent, 30 * hk::kMillisecond);
    EXPECT_EQ(card_->video_source(), 3u);
    EXPECT_EQ(log().find("morvid (error)"), std::string::npos);
}

struct UnbuiltCommand {
    const char* name;
    bool no_irp; // else: no stack location for the driver below
    const char* error;
};

void PrintTo(const UnbuiltCommand& c, std::ostream* os) {
    *os << c.name;
}

class XBarUnbuiltCommandTest : public XBarTest,
                               public ::testing::WithParamInterface<UnbuiltCommand> {};

// Reported twice, by the request and by the command; the route is recorded.
TEST_P(XBarUnbuiltCommandTest, IsReportedTwiceAndTheRouteIsRecorded) {
    const UnbuiltCommand& c = GetParam();
    start(1);
    clear_observations();
    if (c.no_irp) {
        hk::AllocationFault fault;
        fault.kind = hk::AllocationKind::Irp;
        hk::inject_allocation_fault(fault);
    } else {
        // The device below has no stack location for the request.
        card_->crossbar_device()->StackSize = 0;
    }
    ASSERT_EQ(set_route(2, 0).status, STATUS_SUCCESS);
    card_->crossbar_device()->StackSize = 1;
    EXPECT_EQ(log(),
              std::string("morvid (error): ") + c.error + "morvid: Failed to send video command");
    EXPECT_TRUE(video_commands().empty());
    EXPECT_EQ(routed_input(0), 2u);
    EXPECT_EQ(stored_last_video_source(), 2u);
    EXPECT_TRUE(hk::pool_live_allocations("vandik").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, XBarUnbuiltCommandTest,
    ::testing::Values(UnbuiltCommand{"NoIrp", true, "GetXBarInterface(): can not allocate IRP\n"},
                      UnbuiltCommand{"NoNextStack", false,
                                     "GetXBarInterface(): can not allocate NextStack\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace xbartest
