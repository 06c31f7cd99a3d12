// A booted host kernel and a simulated card with the demodulator model at
// 0x14, its reset on GPIO pin 3, the station it receives under the test's
// control, and a tuner device extension whose I2C and GPIO interfaces came
// from the card's capture driver: the demodulator library's own programs then
// reach the model through the real bus-access library and the card's bus.
#pragma once

#include "card/card.h"
#include "card/chips/demod_chip.h"
#include "demod/nxt_operations.h"
#include "tuner/tuner_debug.h"
#include "tuner/tuner_extension.h"
#include "shared/btgpio.h"
#include "shared/bti2c.h"

#include "platform/kernel/debug/debug_log.h"
#include "platform/kernel/hk_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace demodchiptest {

// Stations the tests use.
card::DemodInput vsb_station(double snr_db = 30.0);
// An 8VSB station with one moving echo: its lock drops out now and then.
card::DemodInput moving_echo_station(double snr_db = 24.0);
card::DemodInput qam_station(card::DemodModulation modulation, double snr_db = 36.0);
card::DemodInput no_station();

class DemodChipTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A fresh card with other chip settings (the station stays).
    void MakeCard(const card::DemodChipSettings& settings = {});

    // What the tuner driver does once the chip is out of its GPIO reset:
    // NxtInit, NxtSoftReset, NxtConfigOutput(1, 1, 0, 1), then the thread
    // start clears the stop request. The debug log is cleared afterwards.
    void SetUpLibrary();

    // The station from now on, and what it becomes at a virtual time.
    void Receive(const card::DemodInput& input) {
        station_ = input;
        ++input_changes_;
    }
    void ChangeAt(hk::VirtualTime when, const card::DemodInput& after) {
        change_at_ = when;
        after_ = after;
        ++input_changes_;
    }

    // From now on the chip is fed the way the card feeds it: each answer says
    // how long it holds (up to the change set with ChangeAt), and Receive and
    // ChangeAt count as changes. Otherwise it asks at every access.
    void HoldInput();

    // The station goes away at the latest `span` from now, so that a tracking
    // loop that wrongly holds on still ends; returns when.
    hk::VirtualTime GuardTracking(hk::VirtualTime span = 30 * hk::kSecond) {
        ChangeAt(hk::now() + span, card::DemodInput{});
        return *change_at_;
    }

    // GPIO pin 3 through the capture driver's GPIO interface.
    void DriveResetLine(bool high);

    // Register access the way the library frames it.
    bool WriteRegister(std::uint8_t reg, std::vector<std::uint8_t> bytes);
    std::optional<std::uint8_t> ReadRegister(std::uint8_t reg);
    // Registers first, first + 1, ... one read each; 0xEE for a failed read.
    std::vector<std::uint8_t> ReadBlock(std::uint8_t first, int count);

    // Lets virtual time pass on this thread.
    static void Wait(hk::VirtualTime span);

    // Polls NxtIsLocked every `period` for `span`; returns how many polls said locked.
    int CountLockedPolls(hk::VirtualTime span, hk::VirtualTime period, int* polls = nullptr);

    // ConfigTerr, ConfigAuto, DirectTune, ActiveTracking through NxtStart.
    void Start(ULONG mode) { NxtStart(&ext_, mode, &channel_); }

    // Message bodies printed since the last clear, "plimtor: " prefix stripped
    // (the bus-access library's own lines, which have no prefix, are left out).
    std::vector<std::string> Messages() const;
    int CountMessage(const std::string& body) const;
    // Messages since the last clear that are among `wanted`, in order.
    std::vector<std::string> MessagesAmong(const std::vector<std::string>& wanted) const;

    card::DemodInput InputAt(hk::VirtualTime now) const {
        return change_at_ && now >= *change_at_ ? after_ : station_;
    }

    std::unique_ptr<hk::ThreadScope> scope_;
    std::unique_ptr<card::Card> card_;
    card::DemodChip* chip_ = nullptr;
    TunerDeviceExtension ext_{};
    NxtChannel channel_{};

    card::DemodInput station_;
    std::optional<hk::VirtualTime> change_at_;
    card::DemodInput after_;
    std::atomic<std::uint64_t> input_changes_{0};
};

} // namespace demodchiptest
