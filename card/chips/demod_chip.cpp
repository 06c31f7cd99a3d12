#include "card/chips/demod_chip.h"

#include <algorithm>

namespace card {

DemodChip::DemodChip(DemodInputSource input, DemodChipSettings settings)
    : settings_(std::move(settings)), input_(std::move(input)), signal_(settings_),
      taps_(settings_), random_(settings_.seed) {
    // Powered with the card: awake at once.
    power_on(hk::now());
}

DemodChip::DemodChip(DemodInputFeed input, DemodChipSettings settings)
    : settings_(std::move(settings)), feed_(std::move(input)), signal_(settings_), taps_(settings_),
      random_(settings_.seed) {
    power_on(hk::now());
}

void DemodChip::power_on(hk::VirtualTime now) {
    regs_ = demod_power_on_registers();
    core_held_ = false;
    log_.restart(now);
    set_up_changed();
    signal_.restart(now, DemodInput{});
    taps_.restart();
    pointer_ = 0;
    expect_pointer_ = false;
    wrote_equalizer_word_ = false;
}

void DemodChip::on_reset_changed(bool asserted) {
    std::lock_guard lock(mutex_);
    const hk::VirtualTime now = hk::now();
    power_on(now);
    if (!asserted) {
        awake_at_ = now + settings_.wake_time;
        log_.restart(awake_at_);
        set_up_changed();
    }
}

void DemodChip::set_input(DemodInputSource input) {
    std::lock_guard lock(mutex_);
    input_ = std::move(input);
    feed_ = DemodInputFeed{};
    holding_ = false;
}

void DemodChip::set_input(DemodInputFeed input) {
    std::lock_guard lock(mutex_);
    input_ = nullptr;
    feed_ = std::move(input);
    holding_ = false;
}

const DemodInput& DemodChip::read_input_again(hk::VirtualTime now) const {
    if (feed_.read) {
        // The count before the call: a change during it is seen next time.
        const std::uint64_t changes = feed_changes();
        held_ = feed_.read(now);
        held_facts_ = signal_.facts(held_.input);
        held_from_ = now;
        held_changes_ = changes;
        holding_ = true;
        ++situation_;
        return held_.input;
    }
    // A plain source is asked every time.
    held_.input = input_ ? input_() : DemodInput{};
    held_facts_ = signal_.facts(held_.input);
    ++situation_;
    return held_.input;
}

const DemodConfiguration& DemodChip::configuration_again() const {
    configuration_ = demod_configuration(regs_, log_, settings_.rate_tolerance_ppm);
    return *configuration_;
}

// `input` is read_input()'s, whose facts are kept with it.
inline const DemodVerdict& DemodChip::observe(hk::VirtualTime now, const DemodInput& input) {
    return signal_.observe(
        now, input, held_facts_, [this]() -> const DemodConfiguration& { return configuration(); },
        core_held_ ? std::nullopt : log_.run_at(), situation_, random_);
}

// ---------------------------------------------------------------- the bus side

bool DemodChip::on_start(bool read) {
    std::lock_guard lock(mutex_);
    const hk::VirtualTime now = hk::now();
    if (!answering(now))
        return false;
    observe(now, read_input(now));
    expect_pointer_ = !read;
    wrote_equalizer_word_ = false;
    return true;
}

bool DemodChip::on_write(std::uint8_t byte) {
    std::lock_guard lock(mutex_);
    const hk::VirtualTime now = hk::now();
    if (!answering(now))
        return false;
    const DemodInput& input = read_input(now);
    observe(now, input);
    if (expect_pointer_) {
        expect_pointer_ = false;
        pointer_ = byte;
        return true;
    }
    write_register(pointer_++, byte, now, input);
    return true;
}

std::uint8_t DemodChip::on_read(bool) {
    std::lock_guard lock(mutex_);
    const hk::VirtualTime now = hk::now();
    if (!answering(now))
        return 0xFF;
    return read_register(pointer_++, observe(now, read_input(now)));
}

void DemodChip::on_stop() {
    std::lock_guard lock(mutex_);
    // The equalizer word counts as written once the transaction that wrote it is over.
    if (wrote_equalizer_word_) {
        log_.on_equalizer_word(configuration().equalizer_word);
        set_up_changed();
    }
    wrote_equalizer_word_ = false;
    expect_pointer_ = false;
}

// ---------------------------------------------------------------- registers

void DemodChip::start_acquisition(hk::VirtualTime now, const DemodInput& input) {
    log_.restart(now);
    signal_.restart(now, input);
    taps_.restart();
    regs_[demod_reg::kQuality] = 0x7F;
    regs_[demod_reg::kQuality + 1] = 0xFF;
    set_up_changed();
}

namespace {

// The registers the configuration is made of (demod_configuration()): mode,
// filter select, the co-channel coefficients, the rate word, the tap layout
// and the equalizer word.
bool shapes_configuration(std::uint8_t reg) {
    using namespace demod_reg;
    auto in = [reg](unsigned first, std::size_t count) {
        return reg >= first && reg < first + count;
    };
    return reg == kMode || in(kFilterSelect, 2) || in(kCoefficients, kCochannelFilter.size()) ||
           in(kRateWord, 5) || reg == kTapLayout || in(kEqualizerWord, 2);
}

} // namespace

// The first write after the soft reset makes a program of the log; after it,
// only the registers the configuration is made of change it (a soft reset
// sees to itself).
void DemodChip::write_register(std::uint8_t reg, std::uint8_t value, hk::VirtualTime now,
                               const DemodInput& input) {
    if (reg != demod_reg::kSoftReset && !log_.written())
        set_up_changed();
    store_register(reg, value, now, input);
    if (shapes_configuration(reg))
        set_up_changed();
}

void DemodChip::store_register(std::uint8_t reg, std::uint8_t value, hk::VirtualTime now,
                               const DemodInput& input) {
    if (reg != demod_reg::kSoftReset)
        log_.note_write();
    switch (reg) {
    case demod_reg::kSoftReset:
        regs_[reg] = value;
        if (value & 0x01) {
            core_held_ = true;
        } else if (core_held_) {
            core_held_ = false;
            start_acquisition(now, input);
        }
        return;
    case demod_reg::kControl:
        regs_[reg] = value;
        log_.on_control(value, now);
        return;
    case demod_reg::kEqualizerWord:
    case demod_reg::kEqualizerWord + 1:
        regs_[reg] = value;
        wrote_equalizer_word_ = true;
        return;
    case demod_reg::kTapIndex: {
        regs_[reg] = value;
        const DemodConfiguration config = configuration();
        const DemodVerdict v =
            signal_.verdict(now, input, config, core_held_ ? std::nullopt : log_.run_at());
        const bool active = v.running && config.family == DemodFamily::Vsb && input.present &&
                            input.modulation == DemodModulation::Vsb8;
        const bool shifted = (regs_[demod_reg::kTapLayout] & 0x10) != 0;
        const auto bytes = encode_tap(taps_.latch(value, shifted, input, active, random_));
        for (std::size_t i = 0; i < bytes.size(); ++i)
            regs_[demod_reg::kTapPosition + i] = bytes[i];
        return;
    }
    case demod_reg::kQualitySelect:
        regs_[reg] = value;
        if (value == kQualityLatchCommand) {
            const DemodVerdict v = signal_.verdict(now, input, configuration(),
                                                   core_held_ ? std::nullopt : log_.run_at());
            const std::uint16_t raw = signal_.quality_raw(v, input, random_);
            regs_[demod_reg::kQuality] = static_cast<std::uint8_t>(raw >> 8);
            regs_[demod_reg::kQuality + 1] = static_cast<std::uint8_t>(raw & 0xFF);
        }
        return;
    case demod_reg::kQamLock:
        regs_[reg] = static_cast<std::uint8_t>(value & ~kQamLockBit);
        return;
    case demod_reg::kVsbLock:
    case demod_reg::kQuality:
    case demod_reg::kQuality + 1:
    case demod_reg::kTapPosition:
    case demod_reg::kTapPosition + 1:
    case demod_reg::kTapPosition + 2:
    case demod_reg::kErrorCount:
        return; // status and latches: nothing to write
    default:
        regs_[reg] = value;
        return;
    }
}

std::uint8_t DemodChip::answer_of(std::uint8_t reg, const DemodVerdict& verdict) const {
    const DemodFamily family = configuration().family;
    switch (reg) {
    case demod_reg::kVsbLock:
        return verdict.locked && family == DemodFamily::Vsb ? kVsbLockBits : 0x00;
    case demod_reg::kQamLock: {
        const bool qam = family == DemodFamily::Qam256 || family == DemodFamily::Qam64;
        return static_cast<std::uint8_t>((regs_[reg] & ~kQamLockBit) |
                                         (verdict.locked && qam ? kQamLockBit : 0));
    }
    case demod_reg::kErrorCount:
        if (regs_[demod_reg::kErrorSelect] == 0)
            return static_cast<std::uint8_t>(
                std::min<std::uint64_t>(signal_.pending_errors(), 255));
        return regs_[reg];
    default:
        return regs_[reg];
    }
}

// `verdict`: the access's own, as observe() found it.
inline std::uint8_t DemodChip::read_register(std::uint8_t reg, const DemodVerdict& verdict) {
    if (reg == demod_reg::kErrorCount && regs_[demod_reg::kErrorSelect] == 0)
        return signal_.take_errors();
    return answer_of(reg, verdict);
}

// ---------------------------------------------------------------- views

std::uint8_t DemodChip::stored(std::uint8_t reg) const {
    std::lock_guard lock(mutex_);
    return regs_[reg];
}

std::uint8_t DemodChip::peek(std::uint8_t reg) const {
    std::lock_guard lock(mutex_);
    if (in_reset())
        return regs_[reg];
    return answer_of(reg, status_locked().verdict);
}

DemodStatus DemodChip::status_locked() const {
    const hk::VirtualTime now = hk::now();
    DemodStatus s;
    s.in_reset = in_reset();
    s.awake = answering(now);
    s.core_held = core_held_;
    const DemodConfiguration config = configuration();
    s.program = config.program;
    s.family = config.family;
    s.rate_matches = config.rate_matches;
    s.cochannel_filter = config.cochannel_filter;
    s.equalizer_word = config.equalizer_word;
    s.program_start = log_.started();
    s.run_at = core_held_ ? std::nullopt : log_.run_at();
    s.input = read_input(now);
    if (!s.in_reset)
        s.verdict = signal_.verdict(now, s.input, config, s.run_at);
    s.pending_errors = signal_.pending_errors();
    return s;
}

DemodStatus DemodChip::status() const {
    std::lock_guard lock(mutex_);
    return status_locked();
}

} // namespace card
