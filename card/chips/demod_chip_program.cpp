#include "card/chips/demod_chip_program.h"

#include <algorithm>
#include <cmath>

namespace card {

namespace {

bool is_training(std::uint8_t value) {
    return (value & kControlEnable) && (value & kControlTraining);
}

bool is_run(std::uint8_t value) {
    return (value & kControlEnable) && (value & kControlRun) && !(value & kControlTraining);
}

std::uint64_t read_rate_word(const DemodRegisters& regs) {
    std::uint64_t word = 0;
    for (int i = 0; i < 5; ++i)
        word = (word << 8) | regs[demod_reg::kRateWord + i];
    return word;
}

bool near(std::uint64_t word, std::uint64_t reference, double tolerance_ppm) {
    const double off = std::fabs(static_cast<double>(word) - static_cast<double>(reference));
    return off <= static_cast<double>(reference) * tolerance_ppm * 1e-6;
}

DemodFamily family_by_mode(std::uint8_t mode) {
    if (mode & 0x02)
        return DemodFamily::Vsb;
    return (mode & 0x01) ? DemodFamily::Qam256 : DemodFamily::Qam64;
}

std::uint64_t rate_word_of(DemodFamily family) {
    switch (family) {
    case DemodFamily::Vsb:
        return kVsbRateWord;
    case DemodFamily::Qam256:
        return kQam256RateWord;
    case DemodFamily::Qam64:
        return kQam64RateWord;
    case DemodFamily::None:
        break;
    }
    return 0;
}

bool cochannel_filter_in(const DemodRegisters& regs) {
    if (regs[demod_reg::kFilterSelect] != kCochannelFilterSelect ||
        regs[demod_reg::kFilterSelect + 1] != 0x00)
        return false;
    return std::equal(kCochannelFilter.begin(), kCochannelFilter.end(),
                      regs.begin() + demod_reg::kCoefficients);
}

// The three 8VSB restarts without the co-channel filter differ in the tap
// layout they choose and in whether the equalizer was preloaded with its
// acquisition word (0x26C0) before the closing word.
DemodProgram vsb_program(const DemodRegisters& regs, const DemodProgramLog& log, bool cochannel) {
    if (cochannel)
        return DemodProgram::Cochannel;
    if (regs[demod_reg::kTapLayout] & 0x10)
        return DemodProgram::Equalizer;
    const std::vector<std::uint16_t>& words = log.equalizer_words();
    const bool preloaded = words.size() >= 2 && words.front() == 0x26C0;
    return preloaded ? DemodProgram::Static : DemodProgram::Dynamic;
}

} // namespace

std::string_view demod_modulation_name(DemodModulation modulation) {
    switch (modulation) {
    case DemodModulation::None:
        return "none";
    case DemodModulation::Analog:
        return "analog";
    case DemodModulation::Vsb8:
        return "8VSB";
    case DemodModulation::Qam64:
        return "64-QAM";
    case DemodModulation::Qam256:
        return "256-QAM";
    }
    return "?";
}

std::string_view demod_program_name(DemodProgram program) {
    switch (program) {
    case DemodProgram::None:
        return "none";
    case DemodProgram::Equalizer:
        return "8VSB equalizer restart";
    case DemodProgram::Cochannel:
        return "8VSB co-channel restart";
    case DemodProgram::Static:
        return "8VSB static restart";
    case DemodProgram::Dynamic:
        return "8VSB dynamic restart";
    case DemodProgram::Qam256:
        return "256-QAM start";
    case DemodProgram::Qam64:
        return "64-QAM start";
    case DemodProgram::Unknown:
        return "unknown program";
    }
    return "?";
}

std::string_view demod_family_name(DemodFamily family) {
    switch (family) {
    case DemodFamily::None:
        return "none";
    case DemodFamily::Vsb:
        return "8VSB";
    case DemodFamily::Qam256:
        return "256-QAM";
    case DemodFamily::Qam64:
        return "64-QAM";
    }
    return "?";
}

void DemodProgramLog::restart(hk::VirtualTime now) {
    *this = DemodProgramLog();
    started_ = now;
}

void DemodProgramLog::on_control(std::uint8_t value, hk::VirtualTime now) {
    control_steps_.push_back(value);
    if (is_training(value))
        trained_ = true;
    if (is_run(value)) {
        // Without training first the equalizer has nothing to run on.
        if (trained_ && !run_at_)
            run_at_ = now;
    } else {
        run_at_.reset();
    }
}

DemodConfiguration demod_configuration(const DemodRegisters& regs, const DemodProgramLog& log,
                                       double rate_tolerance_ppm) {
    DemodConfiguration config;
    config.equalizer_word = static_cast<std::uint16_t>(regs[demod_reg::kEqualizerWord] << 8 |
                                                       regs[demod_reg::kEqualizerWord + 1]);
    config.cochannel_filter = cochannel_filter_in(regs);
    if (!log.written())
        return config;

    const DemodFamily by_mode = family_by_mode(regs[demod_reg::kMode]);
    config.rate_matches = near(read_rate_word(regs), rate_word_of(by_mode), rate_tolerance_ppm);
    if (!config.rate_matches) {
        config.program = DemodProgram::Unknown;
        return config;
    }
    config.family = by_mode;
    switch (by_mode) {
    case DemodFamily::Vsb:
        config.program = vsb_program(regs, log, config.cochannel_filter);
        break;
    case DemodFamily::Qam256:
        config.program = DemodProgram::Qam256;
        break;
    case DemodFamily::Qam64:
        config.program = DemodProgram::Qam64;
        break;
    case DemodFamily::None:
        break;
    }
    return config;
}

bool equalizer_word_tracks_motion(std::uint16_t word) {
    return ((word >> 12) & 0x03) == 0x03;
}

DemodFamily demod_family_for(DemodModulation modulation) {
    switch (modulation) {
    case DemodModulation::Vsb8:
        return DemodFamily::Vsb;
    case DemodModulation::Qam256:
        return DemodFamily::Qam256;
    case DemodModulation::Qam64:
        return DemodFamily::Qam64;
    default:
        return DemodFamily::None;
    }
}

} // namespace card
