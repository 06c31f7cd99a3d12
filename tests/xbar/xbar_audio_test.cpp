// The audio hardware behind the crossbar's audio output, as the card sees it:
// the BTSC processor's register messages byte for byte, the GPIO switch's
// pin patterns, the processor's reset pulse, and what a device does when its
// audio hardware or its bus interfaces fail it.
#include "tests/xbar/xbar_fixture.h"

#include "card/faults/fault_plan_apply.h"

namespace xbartest {
namespace {

const std::vector<std::string> kTunerAudioMessages = {
    "00 80 00",       "00 00 00",       "10 00 30 20 03", "10 00 20 00 20",
    "12 00 0E 24 03", "12 00 08 03 20", "12 00 00 73 00",
};
const std::vector<std::string> kMuteMessages = {"12 00 00 00 00", "10 00 20 00 00",
                                                "10 00 30 00 00"};

class XBarAudioTest : public XBarTest {
  protected:
    void started(std::uint32_t audio_type) {
        driver_data_->set_dword("AudioType", audio_type);
        if (audio_type != 1)
            use_gpio_switch_card();
        start();
        ASSERT_EQ(adapter_->status(), STATUS_SUCCESS);
        clear_observations();
    }

    // Another client of the capture driver (the tuner's function) holds the
    // GPIO block; returns its cookie.
    ULONG hold_gpio_as_tuner() {
        GPIOAccessBlock block{};
        EXPECT_EQ(card_->capture().gpio_open(card::ClientFunction::Tuner, 1, &block), 0u);
        EXPECT_EQ(block.Status, 0u);
        return block.Cookie;
    }
};

TEST_F(XBarAudioTest, TunerAudioResetsTheProcessorAndProgramsItFromTheStart) {
    started(1);
    ASSERT_EQ(set_route(3, 1).status, STATUS_SUCCESS);
    EXPECT_EQ(btsc_messages(), kTunerAudioMessages);
    auto transactions = btsc_transactions();
    ASSERT_EQ(transactions.size(), 7u);
    for (const card::I2cTransactionRecord& t : transactions) {
        EXPECT_TRUE(t.address_acked);
        EXPECT_FALSE(t.read);
        EXPECT_EQ(t.end, card::TransactionEnd::Stop);
        EXPECT_EQ(t.acks, std::vector<bool>(t.bytes.size(), true));
        EXPECT_EQ(t.client, "crossbar");
    }
    for (const card::I2cAccessRecord& a : card_->trace().accesses())
        EXPECT_EQ(a.clock_rate, 100000u);
    EXPECT_EQ(btsc_->control_resets(), 1);
    EXPECT_EQ(audio(), "tuner audio");
    EXPECT_EQ(routed_input(1), 3u);
    EXPECT_TRUE(gpio_writes().empty());

    // Selecting it again programs it all over again.
    btsc_->clear_messages();
    ASSERT_EQ(set_route(3, 1).status, STATUS_SUCCESS);
    EXPECT_EQ(btsc_messages(), kTunerAudioMessages);
}

class XBarBtscMuteTest : public XBarAudioTest, public ::testing::WithParamInterface<ULONG> {};

// The processor has no line input: line audio mutes it, as no input does.
TEST_P(XBarBtscMuteTest, LineAudioAndNoInputSendTheThreeMuteMessages) {
    started(1);
    ASSERT_EQ(set_route(3, 1).status, STATUS_SUCCESS);
    btsc_->clear_messages();
    ASSERT_EQ(set_route(GetParam(), 1).status, STATUS_SUCCESS);
    EXPECT_EQ(btsc_messages(), kMuteMessages);
    EXPECT_EQ(audio(), "muted");
    EXPECT_EQ(routed_input(1), GetParam());
    EXPECT_EQ(log().find("morvid (error)"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Inputs, XBarBtscMuteTest, ::testing::Values(4u, kNoInput));

TEST_F(XBarAudioTest, AMuteThatFailsAtItsSecondMessageStopsThereAndReportsOnce) {
    started(1);
    driver_data_->set_dword("LastVideoSource", 7);
    btsc_->refuse_register(card::kBtscDemodulatorWrite, 0x0020);
    ASSERT_EQ(set_route(4, 1).status, STATUS_SUCCESS);

    EXPECT_EQ(btsc_messages(), (std::vector<std::string>{"12 00 00 00 00"}));
    std::size_t second = 0, third = 0;
    for (const card::I2cTransactionRecord& t : btsc_transactions()) {
        std::string bytes = hex_bytes(t.bytes);
        second += bytes == "10 00 20";
        third += bytes.rfind("10 00 30", 0) == 0;
    }
    EXPECT_EQ(second, 16u) << "the I2C write's own attempts, and no more";
    EXPECT_EQ(third, 0u);
    EXPECT_EQ(printed("morvid (error): MuteBTSCChip() failed\n"), 1u);
    EXPECT_EQ(printed("morvid: Failed to mute BTSC chip"), 1u);
    // The route counts all the same.
    EXPECT_EQ(routed_input(1), 4u);
    EXPECT_EQ(stored_last_video_source(), 1u);
    EXPECT_FALSE(card_->i2c_claimed());
}

TEST_F(XBarAudioTest, ATunerSelectionThatFailsStopsAtTheFailingMessage) {
    started(1);
    btsc_->refuse_register(card::kBtscDspWrite, 0x0008);
    ASSERT_EQ(set_route(3, 1).status, STATUS_SUCCESS);
    EXPECT_EQ(btsc_messages(), std::vector<std::string>(kTunerAudioMessages.begin(),
                                                        kTunerAudioMessages.begin() + 5));
    EXPECT_EQ(printed("morvid (error): InitializeBTSC() failed\n"), 1u);
    EXPECT_EQ(audio(), "muted");
    EXPECT_EQ(routed_input(1), 3u);
}

struct SwitchCase {
    ULONG input;
    ULONG pattern;
    const char* heard;
    const char* failure;
};

// Cases print by name, not as raw bytes.
void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << "input " << c.input;
}

class XBarGpioSwitchTest : public XBarAudioTest,
                           public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(XBarGpioSwitchTest, WritesThePatternOfTheInputUnderMask9F) {
    started(0);
    const SwitchCase& c = GetParam();
    // From a pattern that differs, so that the write shows.
    ASSERT_EQ(set_route(c.input == 4 ? 3 : 4, 1).status, STATUS_SUCCESS);
    card_->trace().clear();
    ASSERT_EQ(set_route(c.input, 1).status, STATUS_SUCCESS);
    auto writes = gpio_writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].mask, 0x9Fu);
    EXPECT_EQ(writes[0].value, c.pattern);
    EXPECT_EQ(writes[0].levels_after & 0x9F, c.pattern);
    EXPECT_EQ(writes[0].levels_after & ~0x9Fu, writes[0].levels_before & ~0x9Fu);
    EXPECT_EQ(audio(), c.heard);
    EXPECT_EQ(crossbar_i2c_operations(), 0u);
    EXPECT_EQ(routed_input(1), c.input);
}

// Another client holding the GPIO block makes the write fail: only a warning.
TEST_P(XBarGpioSwitchTest, AFailedWriteIsWarnedAndTheRouteStillCounts) {
    started(0);
    const SwitchCase& c = GetParam();
    hold_gpio_as_tuner();
    ASSERT_EQ(set_route(c.input, 1).status, STATUS_SUCCESS);
    EXPECT_TRUE(gpio_writes().empty());
    EXPECT_EQ(printed(std::string("morvid: ") + c.failure), 1u);
    EXPECT_EQ(routed_input(1), c.input);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, XBarGpioSwitchTest,
    ::testing::Values(SwitchCase{kNoInput, 0x83, "muted", "Failed to set Audio mute"},
                      SwitchCase{3, 0x0E, "tuner audio", "Failed to set Audio tuner in"},
                      SwitchCase{4, 0x8A, "line audio", "Failed to set Audio line in"}),
    [](const auto& info) { return "Input" + std::to_string(info.param.input); });

TEST_F(XBarAudioTest, NoAudioSwitchingMeansNoTrafficForAnyRoute) {
    started(2);
    for (ULONG input : {3u, 4u, kNoInput}) {
        ASSERT_EQ(set_route(input, 1).status, STATUS_SUCCESS);
        EXPECT_EQ(routed_input(1), input);
    }
    EXPECT_EQ(crossbar_i2c_operations(), 0u);
    EXPECT_EQ(crossbar_gpio_operations(), 0u);
    EXPECT_EQ(log().find("morvid (error)"), std::string::npos);
}

class XBarInvalidAudioTypeTest : public XBarAudioTest,
                                 public ::testing::WithParamInterface<std::uint32_t> {};

// Reported at every audio route, the one at the end of initialization included.
TEST_P(XBarInvalidAudioTypeTest, IsReportedAtEveryAudioRouteAndChangesNothing) {
    driver_data_->set_dword("AudioType", GetParam());
    use_gpio_switch_card();
    start();
    EXPECT_EQ(printed("morvid (error): Registry key: AudioType value is invalid\n"), 1u);
    EXPECT_EQ(crossbar_gpio_operations(), 0u) << "no reset pulse either";
    for (ULONG input : {3u, 4u, kNoInput})
        ASSERT_EQ(set_route(input, 1).status, STATUS_SUCCESS);
    EXPECT_EQ(printed("morvid (error): Registry key: AudioType value is invalid\n"), 4u);
    EXPECT_EQ(crossbar_i2c_operations(), 0u);
    EXPECT_EQ(crossbar_gpio_operations(), 0u);
    EXPECT_EQ(routed_input(1), kNoInput);
    // The video side is not concerned.
    ASSERT_EQ(set_route(0, 0).status, STATUS_SUCCESS);
    EXPECT_EQ(card_->video_source(), 1u);
}

INSTANTIATE_TEST_SUITE_P(AudioTypes, XBarInvalidAudioTypeTest,
                         ::testing::Values(3u, 0x00020003u, 0xFFFFu));

TEST_F(XBarAudioTest, TheResetHoldsPinThreeLowForFiveMillisecondsAndLeavesItHigh) {
    start(0);
    auto writes = gpio_writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].mask, 0x08u);
    EXPECT_EQ(writes[0].value, 0x00u);
    EXPECT_EQ(writes[0].levels_after & 0x08, 0u);
    EXPECT_EQ(writes[1].mask, 0x08u);
    EXPECT_EQ(writes[1].value, 0xFFu);
    EXPECT_EQ(writes[1].levels_after & 0x08, 0x08u);
    EXPECT_EQ(writes[1].time - writes[0].time, 5 * hk::kMillisecond);
    EXPECT_EQ(writes[0].levels_before & ~0x08u, writes[1].levels_after & ~0x08u)
        << "no other pin moved";
    EXPECT_TRUE(card_->gpio_level(3));
    EXPECT_EQ(btsc_->line_resets(), 1);
    // Used at once, with no wait after the release: the mute of the restore.
    ASSERT_EQ(btsc_->messages().size(), 3u);
    EXPECT_EQ(btsc_->messages()[0].time >= writes[1].time, true);
    EXPECT_LT(btsc_->messages()[0].time - writes[1].time, hk::kMillisecond);
    EXPECT_EQ(log(), "morvid: ResetBTSCChip\n") << "printed from level 0";
}

TEST_F(XBarAudioTest, AResetThatCannotDrivePinThreeIsReportedAndTheStartGoesOn) {
    load(0);
    hold_gpio_as_tuner();
    start_device();
    EXPECT_EQ(adapter_->initialization_complete_status(), STATUS_SUCCESS);
    EXPECT_EQ(log(), "morvid: ResetBTSCChip\n"
                     "morvid (error): GPIO write LOW failed on GPIO pin 3\n"
                     "morvid (error): Failed to reset BTSC Chip!");
    EXPECT_TRUE(gpio_writes().empty());
    EXPECT_EQ(btsc_messages(), kMuteMessages) << "the routes are restored all the same";
}

struct RefusedResetWrite {
    const char* name;
    std::uint64_t write; // the crossbar's pin write the capture driver refuses
    const char* log;
    bool pin3_high; // afterwards
};

void PrintTo(const RefusedResetWrite& c, std::ostream* os) {
    *os << c.name;
}

class XBarRefusedResetTest : public XBarTest,
                             public ::testing::WithParamInterface<RefusedResetWrite> {};

// Either write of the pulse may be refused: the driver says which, gives up
// the reset and starts all the same; the line stays where the refusal left it.
TEST_P(XBarRefusedResetTest, SaysWhichWriteFailedAndStartsAllTheSame) {
    const RefusedResetWrite& c = GetParam();
    load(0);
    card::apply_fault_plan(
        *card_, card::FaultPlan().add(card::GpioAccessFault{card::GpioOperation::Write,
                                                            card::kInjectedFaultCode,
                                                            card::ClientFunction::Crossbar},
                                      card::FaultTrigger::nth(c.write)));
    start_device();
    EXPECT_EQ(adapter_->status(), STATUS_SUCCESS);
    EXPECT_EQ(adapter_->initialization_complete_status(), STATUS_SUCCESS);
    EXPECT_EQ(log(), c.log);
    EXPECT_EQ(gpio_writes().size(), c.write) << "no write after the refused one";
    EXPECT_EQ(card_->gpio_level(3), c.pin3_high);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, XBarRefusedResetTest,
    ::testing::Values(RefusedResetWrite{"Low", 1,
                                        "morvid: ResetBTSCChip\n"
                                        "morvid (error): GPIO write LOW failed on GPIO pin 3\n"
                                        "morvid (error): Failed to reset BTSC Chip!",
                                        true},
                      RefusedResetWrite{"High", 2,
                                        "morvid: ResetBTSCChip\n"
                                        "morvid (error): GPIO write HIGH failed on GPIO pin 3\n"
                                        "morvid (error): Failed to reset BTSC Chip!"
                                        // Held in reset, the processor takes no mute.
                                        "morvid (error): MuteBTSCChip() failed\n",
                                        false}),
    [](const auto& info) { return std::string(info.param.name); });

struct MissingInterface {
    const char* name;
    card::QueryKind kind;
    card::AnswerMode mode;
    std::uint32_t audio_type;
    ULONG input;
    std::vector<std::string> start_errors; // printed while the device started
    std::vector<std::string> route_messages;
};

void PrintTo(const MissingInterface& c, std::ostream* os) {
    *os << c.name;
}

class XBarMissingInterfaceTest : public XBarTest,
                                 public ::testing::WithParamInterface<MissingInterface> {};

// The device starts without the interface; its audio operations then fail in
// the driver's words, and nothing is called through the empty record.
TEST_P(XBarMissingInterfaceTest, AudioOperationsFailCleanly) {
    const MissingInterface& c = GetParam();
    card_->set_answer(c.kind, card::QueryAnswer{c.mode});
    driver_data_->set_dword("AudioType", c.audio_type);
    if (c.audio_type != 1)
        use_gpio_switch_card();
    start(1);
    EXPECT_EQ(adapter_->status(), STATUS_SUCCESS);
    for (const std::string& error : c.start_errors)
        EXPECT_EQ(printed(error), 1u) << error;

    clear_observations();
    ASSERT_EQ(set_route(c.input, 1).status, STATUS_SUCCESS);
    std::string expected;
    for (const std::string& m : c.route_messages)
        expected += m;
    EXPECT_EQ(log(), expected);
    if (c.kind == card::QueryKind::I2cInterface)
        EXPECT_EQ(crossbar_i2c_operations(), 0u);
    else
        EXPECT_EQ(crossbar_gpio_operations(), 0u);
    EXPECT_EQ(routed_input(1), c.input);
}

const char* const kNoGpio =
    "morvid (error): no GPIO interface from the capture driver: GPIO pins not reachable\n";
const char* const kNoI2c =
    "morvid (error): no I2C interface from the capture driver: BTSC chip not reachable\n";

INSTANTIATE_TEST_SUITE_P(
    Interfaces, XBarMissingInterfaceTest,
    ::testing::Values(MissingInterface{"GpioNotAnswered",
                                       card::QueryKind::GpioInterface,
                                       card::AnswerMode::NotAnswered,
                                       0,
                                       4,
                                       {"morvid (error): GPIOGetInterface failed!", kNoGpio},
                                       {kNoGpio, "morvid: Failed to set Audio line in"}},
                      MissingInterface{"GpioEmptyRecord",
                                       card::QueryKind::GpioInterface,
                                       card::AnswerMode::EmptyRecord,
                                       0,
                                       3,
                                       {"morvid (error): GPIOGetInterface failed!"},
                                       {kNoGpio, "morvid: Failed to set Audio tuner in"}},
                      MissingInterface{"GpioForTheResetLine",
                                       card::QueryKind::GpioInterface,
                                       card::AnswerMode::EmptyRecord,
                                       1,
                                       3,
                                       {"morvid (error): GPIOGetInterface failed!",
                                        "morvid (error): GPIO write LOW failed on GPIO pin 3\n",
                                        "morvid (error): Failed to reset BTSC Chip!"},
                                       {}},
                      MissingInterface{"I2cNotAnswered",
                                       card::QueryKind::I2cInterface,
                                       card::AnswerMode::NotAnswered,
                                       1,
                                       3,
                                       {"morvid (error): I2CGetInterface failed!", kNoI2c},
                                       {kNoI2c, "morvid (error): InitializeBTSC() failed\n"}},
                      MissingInterface{"I2cEmptyRecord",
                                       card::QueryKind::I2cInterface,
                                       card::AnswerMode::EmptyRecord,
                                       1,
                                       4,
                                       {"morvid (error): I2CGetInterface failed!",
                                        "morvid (error): MuteBTSCChip() failed\n"},
                                       {kNoI2c, "morvid (error): MuteBTSCChip() failed\n",
                                        "morvid: Failed to mute BTSC chip"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace xbartest
