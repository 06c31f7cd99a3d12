// The card's BTSC processor model on the card's own bus: what each message
// does, what it refuses, its two resets and the audio it lets out. Driven
// through the capture driver's interface as any client would drive it.
#include "card/chips/audio_switch.h"
#include "card/chips/btsc_processor.h"
#include "card/capture/capture_status.h"
#include "card/card.h"
#include "platform/kernel/hk_core.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class BtscProcessorTest : public ::testing::Test {
  protected:
    BtscProcessorTest() {
        hk::reset();
        scope_ = std::make_unique<hk::ThreadScope>("test");
        card_ = std::make_unique<card::Card>();
        btsc_ = &card::fit_btsc_processor(*card_);
    }
    ~BtscProcessorTest() override {
        card_.reset();
        scope_.reset();
    }

    // One write transaction to 0x80 under one claim; true when every byte
    // was acknowledged.
    bool send(const std::vector<std::uint8_t>& bytes) {
        auto& capture = card_->capture();
        const auto client = card::ClientFunction::Crossbar;
        I2CAccessBlock block{};
        block.ClockRate = 100000;
        EXPECT_EQ(capture.i2c_open(client, 1, &block), 0u);
        const ULONG cookie = block.Cookie;
        bool acked = true;
        std::vector<std::uint8_t> all = {card::kBtscAddress};
        all.insert(all.end(), bytes.begin(), bytes.end());
        for (std::size_t i = 0; i < all.size() && acked; ++i) {
            I2CAccessBlock access{};
            access.Command = I2C_COMMAND_WRITE;
            access.Cookie = cookie;
            access.Data = all[i];
            access.Flags = (i == 0 ? I2C_FLAGS_START : 0) | I2C_FLAGS_ACK |
                           (i + 1 == all.size() ? I2C_FLAGS_STOP : 0);
            access.ClockRate = 100000;
            acked = capture.i2c_access(client, &access) == card::kCaptureOk;
        }
        I2CAccessBlock release{};
        release.Cookie = cookie;
        release.ClockRate = 100000;
        EXPECT_EQ(capture.i2c_open(client, 0, &release), 0u);
        return acked;
    }

    void drive_reset_line(bool high) {
        auto& capture = card_->capture();
        const auto client = card::ClientFunction::Crossbar;
        GPIOAccessBlock block{};
        ASSERT_EQ(capture.gpio_open(client, 1, &block), 0u);
        ULONG mask = 0x08, value = high ? 0x08 : 0x00;
        GPIOAccessBlock access{};
        access.Cookie = block.Cookie;
        access.pPinMask = &mask;
        access.pValue = &value;
        access.Command = GPIO_COMMAND_OPEN_PINS;
        ASSERT_EQ(capture.gpio_access(client, &access), 0u);
        access.Command = GPIO_COMMAND_WRITE;
        ASSERT_EQ(capture.gpio_access(client, &access), 0u);
        GPIOAccessBlock release{};
        release.Cookie = block.Cookie;
        ASSERT_EQ(capture.gpio_open(client, 0, &release), 0u);
    }

    void program_tuner_audio() {
        for (const auto& m : std::vector<std::vector<std::uint8_t>>{{0x00, 0x80, 0x00},
                                                                    {0x00, 0x00, 0x00},
                                                                    {0x10, 0x00, 0x30, 0x20, 0x03},
                                                                    {0x10, 0x00, 0x20, 0x00, 0x20},
                                                                    {0x12, 0x00, 0x0E, 0x24, 0x03},
                                                                    {0x12, 0x00, 0x08, 0x03, 0x20},
                                                                    {0x12, 0x00, 0x00, 0x73, 0x00}})
            ASSERT_TRUE(send(m));
    }

    std::string heard() { return card::describe(card::card_audio_output(*card_)); }

    std::unique_ptr<hk::ThreadScope> scope_;
    std::unique_ptr<card::Card> card_;
    card::BtscProcessor* btsc_ = nullptr;
};

TEST_F(BtscProcessorTest, RegisterMessagesWriteTheirRegistersHighByteFirst) {
    EXPECT_TRUE(send({0x10, 0x00, 0x30, 0x20, 0x03}));
    EXPECT_TRUE(send({0x12, 0x01, 0x08, 0x03, 0x20}));
    EXPECT_TRUE(send({0x00, 0x12, 0x34}));
    EXPECT_EQ(btsc_->demodulator_register(0x0030), 0x2003);
    EXPECT_EQ(btsc_->dsp_register(0x0108), 0x0320);
    EXPECT_EQ(btsc_->dsp_register(0x0030), 0) << "two register files";
    EXPECT_EQ(btsc_->control(), 0x1234);
    ASSERT_EQ(btsc_->messages().size(), 3u);
    EXPECT_TRUE(btsc_->messages()[0].applied);
}

TEST_F(BtscProcessorTest, MalformedMessagesAreRefusedAndChangeNothing) {
    EXPECT_FALSE(send({0x11, 0x00})) << "no such subaddress";
    EXPECT_FALSE(send({0x00, 0x12, 0x34, 0x56})) << "a byte past the control message";
    EXPECT_TRUE(send({0x10, 0x00, 0x30})) << "cut short: acknowledged, never applied";
    EXPECT_EQ(btsc_->control(), 0);
    EXPECT_EQ(btsc_->demodulator_register(0x0030), 0);
    EXPECT_TRUE(btsc_->messages().empty());
}

TEST_F(BtscProcessorTest, TheTunerAudioPlaysOnceDemodulatorAndLoudspeakerAreSetUp) {
    EXPECT_EQ(heard(), "muted");
    program_tuner_audio();
    EXPECT_EQ(heard(), "tuner audio");
    EXPECT_EQ(btsc_->control_resets(), 1);
    // The volume to zero mutes it; the rest of the mute sequence stops it.
    ASSERT_TRUE(send({0x12, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(card::card_audio_output(*card_),
              (card::AudioOutput{card::AudioSource::TunerAudio, true}));
    ASSERT_TRUE(send({0x10, 0x00, 0x20, 0x00, 0x00}));
    ASSERT_TRUE(send({0x10, 0x00, 0x30, 0x00, 0x00}));
    EXPECT_EQ(card::card_audio_output(*card_), (card::AudioOutput{card::AudioSource::None, true}));
}

// While the control register's reset bit is set the processor takes its
// register messages and ignores them.
TEST_F(BtscProcessorTest, TheControlResetClearsTheRegistersAndHoldsThemWhileSet) {
    program_tuner_audio();
    ASSERT_TRUE(send({0x00, 0x80, 0x00}));
    EXPECT_TRUE(btsc_->held_in_reset());
    EXPECT_EQ(heard(), "muted");
    EXPECT_EQ(btsc_->dsp_register(0x0000), 0);
    EXPECT_TRUE(send({0x12, 0x00, 0x00, 0x73, 0x00}));
    EXPECT_FALSE(btsc_->messages().back().applied);
    EXPECT_EQ(btsc_->dsp_register(0x0000), 0);
    ASSERT_TRUE(send({0x00, 0x00, 0x00}));
    EXPECT_FALSE(btsc_->held_in_reset());
}

TEST_F(BtscProcessorTest, PinThreeLowHoldsItInResetWithoutAnAcknowledge) {
    program_tuner_audio();
    drive_reset_line(false);
    EXPECT_TRUE(btsc_->in_reset());
    EXPECT_EQ(btsc_->line_resets(), 1);
    EXPECT_EQ(heard(), "muted");
    EXPECT_FALSE(send({0x00, 0x00, 0x00})) << "not even addressed";
    drive_reset_line(true);
    EXPECT_FALSE(btsc_->in_reset());
    EXPECT_EQ(btsc_->demodulator_register(0x0030), 0) << "power-up contents";
    EXPECT_TRUE(send({0x00, 0x00, 0x00}));
}

TEST_F(BtscProcessorTest, ARefusedRegisterIsNotAcknowledgedAtItsNumber) {
    btsc_->refuse_register(card::kBtscDemodulatorWrite, 0x0020);
    EXPECT_FALSE(send({0x10, 0x00, 0x20, 0x00, 0x00}));
    EXPECT_TRUE(send({0x12, 0x00, 0x20, 0x00, 0x01})) << "only that register of that file";
    auto transactions = card_->trace().transactions();
    ASSERT_EQ(transactions.size(), 2u);
    EXPECT_EQ(transactions[0].acks, (std::vector<bool>{true, true, false}));
    btsc_->clear_faults();
    EXPECT_TRUE(send({0x10, 0x00, 0x20, 0x00, 0x00}));
}

TEST_F(BtscProcessorTest, ReadsAreNotPartOfTheModel) {
    auto& capture = card_->capture();
    const auto client = card::ClientFunction::Crossbar;
    I2CAccessBlock block{};
    block.ClockRate = 100000;
    ASSERT_EQ(capture.i2c_open(client, 1, &block), 0u);
    I2CAccessBlock access{};
    access.Command = I2C_COMMAND_WRITE;
    access.Cookie = block.Cookie;
    access.Data = card::kBtscAddress | 1;
    access.Flags = I2C_FLAGS_START | I2C_FLAGS_ACK;
    access.ClockRate = 100000;
    EXPECT_NE(capture.i2c_access(client, &access), card::kCaptureOk);
    I2CAccessBlock release{};
    release.Cookie = block.Cookie;
    release.ClockRate = 100000;
    EXPECT_EQ(capture.i2c_open(client, 0, &release), 0u);
}

struct PatternCase {
    ULONG levels;
    const char* heard;
};

// The switch follows pins 0-4 and 7; the others do not matter.
TEST(AudioSwitchTest, SelectsByThePatternOnItsPins) {
    for (PatternCase c : {PatternCase{0x83, "muted"}, PatternCase{0x0E, "tuner audio"},
                          PatternCase{0x8A, "line audio"}, PatternCase{0xFFFFFF0E, "tuner audio"},
                          PatternCase{0x0000608A, "line audio"},
                          PatternCase{0x8B, "muted (unknown switch pattern)"},
                          PatternCase{0x08, "muted (unknown switch pattern)"}}) {
        SCOPED_TRACE(c.levels);
        EXPECT_EQ(card::describe(card::AudioSwitch::output_for(c.levels)), c.heard);
    }
    EXPECT_EQ(card::AudioSwitch::output_for(0x0E).source, card::AudioSource::TunerAudio);
    EXPECT_FALSE(card::AudioSwitch::output_for(0x8A).muted);
}

// Without a processor at 0x80 the card's audio is the switch's.
TEST(CardAudioOutputTest, IsTheSwitchsWhenNoProcessorIsFitted) {
    hk::reset();
    hk::ThreadScope scope("test");
    card::CardSettings settings;
    settings.gpio_initial_levels = 0x0E;
    card::Card card(settings);
    EXPECT_EQ(card::describe(card::card_audio_output(card)), "tuner audio");
    card::fit_btsc_processor(card);
    EXPECT_EQ(card::describe(card::card_audio_output(card)), "muted");
}

} // namespace
