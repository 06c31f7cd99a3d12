#include "app/tvcard/output/records.h"

#include "app/ksclient/guid_text.h"
#include "app/tvcard/commands/quantities.h"

#include <cstdio>

namespace tvcard {

namespace {

struct NamedBit {
    ULONG bit;
    const char* name;
};

constexpr NamedBit kModes[] = {{KSPROPERTY_TUNER_MODE_TV, "TV"},
                               {KSPROPERTY_TUNER_MODE_FM_RADIO, "FM radio"},
                               {KSPROPERTY_TUNER_MODE_AM_RADIO, "AM radio"},
                               {KSPROPERTY_TUNER_MODE_DSS, "DSS"},
                               {KSPROPERTY_TUNER_MODE_ATSC, "ATSC"}};

constexpr NamedBit kStandards[] = {
    {KS_AnalogVideo_NTSC_M, "NTSC-M"},     {KS_AnalogVideo_NTSC_M_J, "NTSC-M-J"},
    {KS_AnalogVideo_NTSC_433, "NTSC-433"}, {KS_AnalogVideo_PAL_B, "PAL-B"},
    {KS_AnalogVideo_PAL_D, "PAL-D"},       {KS_AnalogVideo_PAL_G, "PAL-G"},
    {KS_AnalogVideo_PAL_H, "PAL-H"},       {KS_AnalogVideo_PAL_I, "PAL-I"}};

constexpr NamedBit kStrategies[] = {{KS_TUNER_STRATEGY_PLL, "PLL"},
                                    {KS_TUNER_STRATEGY_SIGNAL_STRENGTH, "signal strength"},
                                    {KS_TUNER_STRATEGY_DRIVER_TUNES, "driver tunes"}};

template <std::size_t N>
std::string bits_text(ULONG value, const NamedBit (&names)[N]) {
    std::string text;
    ULONG known = 0;
    for (const NamedBit& b : names) {
        known |= b.bit;
        if (value & b.bit)
            text += (text.empty() ? "" : ", ") + std::string(b.name);
    }
    if (value & ~known) {
        char rest[24];
        std::snprintf(rest, sizeof rest, "0x%X", static_cast<unsigned>(value & ~known));
        text += (text.empty() ? "" : ", ") + std::string(rest);
    }
    return text.empty() ? "none" : text;
}

std::string hex32(ULONG value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

void line(std::string& out, const std::string& name, const std::string& value) {
    out += field_line(name, value);
}

} // namespace

std::string field_line(const std::string& name, const std::string& value) {
    char label[32];
    std::snprintf(label, sizeof label, "  %-19s", name.c_str());
    return label + value + "\n";
}

nlohmann::json medium_json(const KSPIN_MEDIUM& medium) {
    return {{"Set", ks::guid_text(medium.Set)}, {"Id", medium.Id}, {"Flags", medium.Flags}};
}

std::string medium_text(const KSPIN_MEDIUM& medium) {
    return ks::guid_text(medium.Set) + ", Id " + std::to_string(medium.Id) + ", Flags " +
           std::to_string(medium.Flags);
}

std::string modes_text(ULONG modes) {
    return bits_text(modes, kModes);
}

std::string input_text(ULONG index) {
    if (index == 0)
        return "outside connector";
    if (index == 1)
        return "inside connector";
    return "input " + std::to_string(index);
}

nlohmann::json record_json(const KSPROPERTY_TUNER_CAPS_S& r) {
    return {{"ModesSupported", r.ModesSupported},
            {"VideoMedium", medium_json(r.VideoMedium)},
            {"TVAudioMedium", medium_json(r.TVAudioMedium)},
            {"RadioAudioMedium", medium_json(r.RadioAudioMedium)}};
}

nlohmann::json record_json(const KSPROPERTY_TUNER_MODE_CAPS_S& r, ULONG answered_mode) {
    return {{"Mode", answered_mode},
            {"StandardsSupported", r.StandardsSupported},
            {"MinFrequency", r.MinFrequency},
            {"MaxFrequency", r.MaxFrequency},
            {"TuningGranularity", r.TuningGranularity},
            {"NumberOfInputs", r.NumberOfInputs},
            {"SettlingTime", r.SettlingTime},
            {"Strategy", r.Strategy}};
}

nlohmann::json record_json(const KSPROPERTY_TUNER_MODE_S& r) {
    return {{"Mode", r.Mode}};
}

nlohmann::json record_json(const KSPROPERTY_TUNER_STANDARD_S& r) {
    return {{"Standard", r.Standard}};
}

nlohmann::json record_json(const KSPROPERTY_TUNER_FREQUENCY_S& r) {
    return {{"Frequency", r.Frequency},
            {"LastFrequency", r.LastFrequency},
            {"TuningFlags", r.TuningFlags},
            {"VideoSubChannel", r.VideoSubChannel},
            {"AudioSubChannel", r.AudioSubChannel},
            {"Channel", r.Channel},
            {"Country", r.Country}};
}

nlohmann::json record_json(const KSPROPERTY_TUNER_INPUT_S& r) {
    return {{"InputIndex", r.InputIndex}};
}

// PLLOffset travels in an unsigned field but is a signed step count (-2 .. +2).
nlohmann::json record_json(const KSPROPERTY_TUNER_STATUS_S& r) {
    return {{"CurrentFrequency", r.CurrentFrequency},
            {"PLLOffset", static_cast<LONG>(r.PLLOffset)},
            {"SignalStrength", r.SignalStrength},
            {"Busy", r.Busy}};
}

std::string record_text(const KSPROPERTY_TUNER_CAPS_S& r) {
    std::string out;
    line(out, "ModesSupported",
         std::to_string(r.ModesSupported) + " (" + modes_text(r.ModesSupported) + ")");
    line(out, "VideoMedium", medium_text(r.VideoMedium));
    line(out, "TVAudioMedium", medium_text(r.TVAudioMedium));
    line(out, "RadioAudioMedium", medium_text(r.RadioAudioMedium));
    return out;
}

std::string record_text(const KSPROPERTY_TUNER_MODE_CAPS_S& r, ULONG answered_mode) {
    std::string out;
    line(out, "Mode", std::to_string(answered_mode) + " (" + modes_text(answered_mode) + ")");
    line(out, "StandardsSupported",
         hex32(r.StandardsSupported) + " (" + bits_text(r.StandardsSupported, kStandards) + ")");
    line(out, "MinFrequency", frequency_text(r.MinFrequency));
    line(out, "MaxFrequency", frequency_text(r.MaxFrequency));
    line(out, "TuningGranularity", std::to_string(r.TuningGranularity) + " Hz");
    line(out, "NumberOfInputs", std::to_string(r.NumberOfInputs));
    line(out, "SettlingTime", std::to_string(r.SettlingTime) + " ms");
    line(out, "Strategy",
         std::to_string(r.Strategy) + " (" + bits_text(r.Strategy, kStrategies) + ")");
    return out;
}

std::string record_text(const KSPROPERTY_TUNER_STATUS_S& r) {
    std::string out;
    line(out, "CurrentFrequency",
         r.CurrentFrequency == 0 ? std::string("0 (no frequency set yet)")
                                 : frequency_text(r.CurrentFrequency));
    line(out, "PLLOffset", std::to_string(static_cast<LONG>(r.PLLOffset)));
    line(out, "SignalStrength", std::to_string(r.SignalStrength));
    line(out, "Busy", std::to_string(r.Busy) + (r.Busy ? " (PLL not locked)" : " (PLL locked)"));
    return out;
}

} // namespace tvcard
