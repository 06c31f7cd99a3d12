// The cards the machine can be: which chips are soldered on, how the GPIO
// lines are wired, and the DriverData each card's INF files install. The
// built-in card is the ATSC card the drivers were written for; the analog
// card is a TV-only card of the same family, for the audio and tuner
// settings that belong to cards without a demodulator.
#pragma once

#include "card/chips/tuner_module.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace machine {

struct CardProfile {
    std::string name;    // what --card takes: "builtin", "analog"
    std::string title;   // "the built-in card"
    std::string summary; // one line for `tvcard help card`
    card::TunerModuleSettings tuner;
    bool demodulator = false;    // the 8VSB/QAM demodulator at 0x14, reset by pin 3
    bool btsc_processor = false; // the BTSC processor at 0x80, reset by pin 3
    // The DriverData values the card's INF files install, in order.
    std::vector<std::pair<std::string, std::uint32_t>> tuner_settings;
    std::vector<std::pair<std::string, std::uint32_t>> crossbar_settings;
};

inline constexpr std::string_view kDefaultCardProfile = "builtin";

// Every profile, the built-in card first.
const std::vector<CardProfile>& card_profiles();
// The profile named `name`, or null.
const CardProfile* find_card_profile(std::string_view name);
const CardProfile& builtin_card_profile();

// Sets one of a profile's DriverData values (tuner_settings or
// crossbar_settings), added at the end when the list lacks it: a card set
// up other than its INF files install it.
void set_driver_data(std::vector<std::pair<std::string, std::uint32_t>>& settings,
                     std::string_view name, std::uint32_t value);

// A setting that names hardware the card does not have.
struct SettingMismatch {
    std::string function; // "tuner", "crossbar"
    std::string value;    // "AudioType"
    std::uint32_t data = 0;
    std::string message; // "AudioType 0 (the GPIO audio switch) names ... the built-in card ..."
};

// What the devices' DriverData values ask of hardware that `profile` lacks.
// A value that is not set is not checked: its default is the card's own.
std::vector<SettingMismatch>
settings_the_card_lacks(const CardProfile& profile,
                        const std::vector<std::pair<std::string, std::uint32_t>>& tuner,
                        const std::vector<std::pair<std::string, std::uint32_t>>& crossbar);

} // namespace machine
