// The order in which the card's two functions start. GPIO pin 3 resets the
// demodulator and the BTSC processor alike, so the device that starts last
// resets the other's chip: with the crossbar first (the card's own order) a
// tuner registered in ATSC sets the demodulator up last and keeps it; with the
// tuner first the crossbar's reset pulse wipes that setup.
#include "app/ksclient/tuner.h"
#include "card/air/channel_plan.h"
#include "tests/app/machine_fixture.h"

#include "platform/kernel/debug/debug_log.h"

#include <gmock/gmock.h>

#include <array>

namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

std::string atsc_tuner_reg_file() {
    std::string file = tuner_reg_file(5);
    const std::string tv = "\"TunerMode\"=dword:00000001";
    file.replace(file.find(tv), tv.size(), "\"TunerMode\"=dword:00000010");
    return file;
}

class StartOrderTest : public MachineTest {
  protected:
    void boot_in_atsc(machine::StartOrder order, bool with_crossbar = true) {
        options_.start_order = order;
        options_.with_crossbar = with_crossbar;
        options_.tuner_registry = temp_file("tuner.reg", atsc_tuner_reg_file());
        options_.debug_level = 0;
        options_.debug_sink = [this](const hk::DebugRecord& r) { printed_ += r.text; };
        boot();
    }

    std::array<std::uint8_t, 256> demod_registers() const {
        std::array<std::uint8_t, 256> regs{};
        for (unsigned reg = 0; reg < regs.size(); ++reg)
            regs[reg] = machine_->chips().demod->stored(static_cast<std::uint8_t>(reg));
        return regs;
    }

    // Bus transactions that some device did not acknowledge.
    std::size_t unacknowledged_transactions() const {
        std::size_t count = 0;
        for (const card::I2cTransactionRecord& t : machine_->card().trace().transactions())
            count += !t.address_acked;
        return count;
    }

    std::string printed_;
};

TEST_F(StartOrderTest, CrossbarFirstTheTunersDemodulatorSetupStands) {
    boot_in_atsc(machine::StartOrder::TunerFirst, false);
    const auto alone = demod_registers();
    machine_->shutdown();
    machine_.reset();
    printed_.clear();

    boot_in_atsc(machine::StartOrder::CrossbarFirst);
    ASSERT_EQ(machine_->first_failed_device(), nullptr);
    EXPECT_EQ(unacknowledged_transactions(), 0u);
    EXPECT_THAT(printed_, Not(ContainsRegex("I2C[A-Za-z]*\\(\\) .*failed")));
    EXPECT_EQ(demod_registers(), alone) << "the registers as the setup left them";
    EXPECT_FALSE(machine_->chips().demod->status().in_reset);

    auto tuner = ks::Tuner::find_first();
    ASSERT_TRUE(tuner);
    printed_.clear();
    ASSERT_TRUE(tuner->set_frequency(*card::channel_frequency(14)).ok());
    EXPECT_THAT(printed_, Not(ContainsRegex("I2C[A-Za-z]*\\(\\) .*failed")));
    EXPECT_THAT(printed_, HasSubstr("PsCreateSystemThread(): DemodTrackingThread successful\n"));
}

// The other order, kept to show what the drivers do then: the crossbar's
// pulse on pin 3 comes after the setup, and the chip is back at its power-up
// contents, so the tuner's first reads of it are not acknowledged.
TEST_F(StartOrderTest, TunerFirstTheCrossbarsResetPulseWipesTheSetup) {
    boot_in_atsc(machine::StartOrder::TunerFirst, false);
    const auto alone = demod_registers();
    machine_->shutdown();
    machine_.reset();
    options_.tuner_registry.reset();
    options_.debug_sink = nullptr;
    options_.debug_level.reset();
    boot(); // TV mode: the demodulator is never set up
    const auto power_up = demod_registers();
    machine_->shutdown();
    machine_.reset();
    ASSERT_NE(alone, power_up);
    printed_.clear();

    boot_in_atsc(machine::StartOrder::TunerFirst);
    ASSERT_EQ(machine_->first_failed_device(), nullptr);
    EXPECT_EQ(demod_registers(), power_up);

    auto tuner = ks::Tuner::find_first();
    ASSERT_TRUE(tuner);
    auto status = tuner->status();
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status.record.SignalStrength, 0u);
    EXPECT_THAT(printed_, HasSubstr("I2CReadRegister() access failed bResult = 3"));
}

} // namespace
