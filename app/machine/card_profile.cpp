#include "app/machine/card_profile.h"

#include <optional>

namespace machine {

namespace {

CardProfile builtin() {
    CardProfile p;
    p.name = "builtin";
    p.title = "the built-in card";
    p.summary = "Philips 1236D-class analog/ATSC tuner module at 0xC2, 8VSB/QAM demodulator "
                "at 0x14, BTSC stereo audio processor at 0x80; GPIO pin 3 resets both chips";
    p.demodulator = true;
    p.btsc_processor = true;
    p.tuner_settings = {{"TunerType", 5},  {"TunerBrand", 6}, {"TunerI2CAddress", 0xC2},
                        {"TunerInput", 0}, {"TunerMode", 1},  {"TrackingTimeMilliSec", 250}};
    p.crossbar_settings = {{"LastVideoSource", 1}, {"AudioType", 1}};
    return p;
}

// A TV-only NTSC module of brand 5 at 0xC0: one antenna input and the analog
// IF path only. The GPIO audio switch picks the sound; pin 3 is wired to nothing.
CardProfile analog() {
    CardProfile p;
    p.name = "analog";
    p.title = "the analog card";
    p.summary = "TV-only NTSC tuner module of brand 5 at 0xC0, GPIO audio switch on pins 0-4 "
                "and 7, no demodulator; GPIO pin 3 is wired to nothing";
    p.tuner.address = 0xC0;
    p.tuner.tv_only = true;
    p.tuner_settings = {{"TunerType", 1},
                        {"TunerBrand", 5},
                        {"TunerI2CAddress", 0xC0},
                        {"TunerInput", 0},
                        {"TunerMode", 1}};
    p.crossbar_settings = {{"LastVideoSource", 1}, {"AudioType", 0}};
    return p;
}

std::optional<std::uint32_t>
value_of(const std::vector<std::pair<std::string, std::uint32_t>>& values, std::string_view name) {
    for (const auto& [key, data] : values)
        if (key == name)
            return data;
    return std::nullopt;
}

} // namespace

const std::vector<CardProfile>& card_profiles() {
    static const std::vector<CardProfile> profiles = {builtin(), analog()};
    return profiles;
}

void set_driver_data(std::vector<std::pair<std::string, std::uint32_t>>& settings,
                     std::string_view name, std::uint32_t value) {
    for (auto& [key, data] : settings)
        if (key == name) {
            data = value;
            return;
        }
    settings.emplace_back(std::string(name), value);
}

const CardProfile* find_card_profile(std::string_view name) {
    for (const CardProfile& profile : card_profiles())
        if (profile.name == name)
            return &profile;
    return nullptr;
}

const CardProfile& builtin_card_profile() {
    return card_profiles().front();
}

std::vector<SettingMismatch>
settings_the_card_lacks(const CardProfile& profile,
                        const std::vector<std::pair<std::string, std::uint32_t>>& tuner,
                        const std::vector<std::pair<std::string, std::uint32_t>>& crossbar) {
    std::vector<SettingMismatch> found;
    auto add = [&](std::string function, std::string value, std::uint32_t data,
                   const std::string& what) {
        found.push_back({function, value, data,
                         value + " " + std::to_string(data) + " (" + what + ") names hardware " +
                             profile.title + " (--card " + profile.name + ") does not have"});
    };
    if (auto audio = value_of(crossbar, "AudioType")) {
        if (*audio == 0 && profile.btsc_processor)
            add("crossbar", "AudioType", *audio,
                "the GPIO audio switch; on this card its mute pattern holds the chips' reset "
                "line, GPIO pin 3, low");
        if (*audio == 1 && !profile.btsc_processor)
            add("crossbar", "AudioType", *audio, "the BTSC audio processor");
    }
    if (auto mode = value_of(tuner, "TunerMode"); mode && *mode == 16 && !profile.demodulator)
        add("tuner", "TunerMode", *mode, "ATSC, which needs the demodulator");
    return found;
}

} // namespace machine
