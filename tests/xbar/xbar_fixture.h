// A vandik image loaded by the class driver stand-in above the simulated
// card's capture driver, with a BTSC processor fitted at 0x80 (its reset on
// GPIO pin 3) and the device's settings in a registry tree the test edits
// before starting. Tests see what the hardware sees (the card's bus
// transactions, GPIO writes and video-source commands, with their virtual
// times), what an application sees (statuses and property answers) and what
// the debugger sees.
#pragma once

#include "card/chips/audio_switch.h"
#include "card/chips/btsc_processor.h"
#include "card/card.h"
#include "platform/include/stream_class.h"
#include "platform/kernel/debug/debug_log.h"
#include "platform/kernel/hk_core.h"
#include "platform/kernel/registry/registry_tree.h"
#include "platform/loader/image.h"
#include "platform/streamclass/adapter.h"
#include "tests/support/hex_bytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace xbartest {

// Input indices as an application passes them.
inline constexpr ULONG kNoInput = 0xFFFFFFFF;

class XBarTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Loads vandik with these switches and starts a device above the card's
    // crossbar function. The device's "DriverData" values are those in
    // driver_data_ at that moment (LastVideoSource 1, AudioType 1 unless a
    // test changed them).
    void start(LONG debug_level = 2, std::vector<ACCESS_RANGE> access_ranges = {});
    void load(LONG debug_level = 2, LONG break_on_error = 1);
    void start_device(std::vector<ACCESS_RANGE> access_ranges = {});
    // Stops the device and unloads the image; the unload must find no pool
    // allocation of the image left.
    void stop_and_unload();

    // Forgets what the card and the debugger saw so far.
    void clear_observations();

    // Property calls through the class driver, with its checks.
    sc::Reply caps(KSPROPERTY_CROSSBAR_CAPS_S& answer);
    sc::Reply pin_info(ULONG direction, ULONG index, KSPROPERTY_CROSSBAR_PININFO_S& answer);
    sc::Reply can_route(ULONG input, ULONG output, KSPROPERTY_CROSSBAR_ROUTE_S& answer);
    sc::Reply get_route(ULONG output, KSPROPERTY_CROSSBAR_ROUTE_S& answer);
    sc::Reply set_route(ULONG input, ULONG output, KSPROPERTY_CROSSBAR_ROUTE_S& answer);
    sc::Reply set_route(ULONG input, ULONG output);
    // The input an application reads back for an output.
    ULONG routed_input(ULONG output);

    // The image's route state, read in place as a debugger would.
    std::vector<LONG> route_state();

    // BTSC traffic: one line per write transaction at 0x80 that the processor
    // took whole ("00 80 00"), in order.
    std::vector<std::string> btsc_messages() const;
    // Every transaction addressed to 0x80, complete or not.
    std::vector<card::I2cTransactionRecord> btsc_transactions() const;
    // The crossbar's GPIO writes.
    std::vector<card::GpioRecord> gpio_writes() const;
    // Video-source commands the capture driver received.
    std::vector<card::QueryRecord> video_commands() const;
    // I2C claims and accesses of the crossbar (any address).
    std::size_t crossbar_i2c_operations() const;
    std::size_t crossbar_gpio_operations() const;

    std::optional<std::uint32_t> stored_last_video_source() const;

    // A card whose audio goes through the GPIO switch: no processor at 0x80.
    void use_gpio_switch_card();
    // What a listener hears: "tuner audio", "line audio", "muted" ...
    std::string audio() const { return card::describe(card::card_audio_output(*card_)); }

    std::string log() const { return hk::debug_text(); }
    // How many times a whole line (prefix and body) was printed.
    std::size_t printed(const std::string& line) const;
    std::size_t breaks() const { return hk::debug_break_count(); }

    std::unique_ptr<hk::ThreadScope> scope_;
    std::unique_ptr<card::Card> card_;
    card::BtscProcessor* btsc_ = nullptr;
    std::shared_ptr<hk::RegistryKey> driver_key_;
    std::shared_ptr<hk::RegistryKey> driver_data_;
    std::shared_ptr<ldr::Image> image_;
    std::unique_ptr<sc::Adapter> adapter_;
};

// Formats bytes as "00 80 00".

} // namespace xbartest
