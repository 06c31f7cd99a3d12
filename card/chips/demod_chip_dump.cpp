// `tvcard regs` for the demodulator: what the chip is doing and its registers,
// as text for people and as JSON for programs. A dump has no side effects on
// the chip: status registers show what a read would answer, but no latch is
// taken and no count is cleared.
#include "card/chips/demod_chip.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <sstream>

namespace card {

namespace {

std::string hex_byte(std::uint8_t value) {
    char text[4];
    std::snprintf(text, sizeof(text), "%02X", value);
    return text;
}

std::string hex_word(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof(text), "%04X", value);
    return text;
}

std::string seconds_text(hk::VirtualTime time) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.4f s", static_cast<double>(time) / hk::kSecond);
    return text;
}

std::string state_text(const DemodStatus& s) {
    if (s.in_reset)
        return "held in reset (GPIO pin 3 low)";
    if (!s.awake)
        return "waking up";
    if (s.core_held)
        return "core held in soft reset";
    if (!s.run_at)
        return "idle";
    return s.verdict.locked ? "running, locked" : "running, not locked";
}

std::string input_text(const DemodInput& input) {
    if (!input.present)
        return "no station";
    char text[96];
    std::snprintf(text, sizeof(text), "%s, SNR %.1f dB, %zu echo%s%s",
                  std::string(demod_modulation_name(input.modulation)).c_str(), input.snr_db,
                  input.echoes.size(), input.echoes.size() == 1 ? "" : "es",
                  input.cochannel ? ", co-channel interference" : "");
    return text;
}

nlohmann::json input_json(const DemodInput& input) {
    nlohmann::json echoes = nlohmann::json::array();
    for (const DemodEcho& echo : input.echoes)
        echoes.push_back(
            {{"delay_us", echo.delay_us}, {"amplitude", echo.amplitude}, {"moving", echo.moving}});
    return {{"present", input.present},
            {"modulation", demod_modulation_name(input.modulation)},
            {"snr_db", input.snr_db},
            {"echoes", echoes},
            {"cochannel", input.cochannel}};
}

nlohmann::json optional_time(const std::optional<hk::VirtualTime>& time) {
    return time ? nlohmann::json(*time) : nlohmann::json(nullptr);
}

} // namespace

std::string DemodChip::state_text() const {
    return card::state_text(status());
}

std::string DemodChip::dump_text() const {
    std::lock_guard lock(mutex_);
    const DemodStatus s = status_locked();
    std::ostringstream out;
    out << "demodulator at " << hex_byte(kDemodAddress) << ": " << card::state_text(s) << "\n";
    out << "  program: " << demod_program_name(s.program) << ", started at "
        << seconds_text(s.program_start);
    if (s.run_at)
        out << ", running since " << seconds_text(*s.run_at);
    if (s.verdict.lock_at && s.verdict.locked)
        out << ", locked since " << seconds_text(*s.verdict.lock_at);
    out << "\n";
    out << "  station: " << input_text(s.input) << "\n";
    out << "  equalizer word " << hex_word(s.equalizer_word) << ", errors counted "
        << s.pending_errors << "\n";
    for (const DemodRegisterRange& range : demod_named_registers()) {
        std::vector<std::uint8_t> bytes;
        for (unsigned reg = range.first; reg <= range.last; ++reg)
            bytes.push_back(in_reset() ? regs_[reg]
                                       : answer_of(static_cast<std::uint8_t>(reg), s.verdict));
        std::string where = hex_byte(range.first);
        if (range.last != range.first)
            where += "-" + hex_byte(range.last);
        out << "  " << where << std::string(7 - where.size(), ' ');
        std::string values;
        for (std::uint8_t b : bytes)
            values += (values.empty() ? "" : " ") + hex_byte(b);
        out << values << "  " << range.name;
        const std::string meaning = demod_register_meaning(range.first, bytes, true);
        if (!meaning.empty())
            out << " (" << meaning << ")";
        out << "\n";
    }
    return out.str();
}

nlohmann::json DemodChip::dump_json() const {
    std::lock_guard lock(mutex_);
    const DemodStatus s = status_locked();
    nlohmann::json registers = nlohmann::json::array();
    for (unsigned reg = 0; reg < regs_.size(); ++reg)
        registers.push_back(in_reset() ? regs_[reg]
                                       : answer_of(static_cast<std::uint8_t>(reg), s.verdict));
    nlohmann::json named = nlohmann::json::array();
    for (const DemodRegisterRange& range : demod_named_registers()) {
        nlohmann::json bytes = nlohmann::json::array();
        for (unsigned reg = range.first; reg <= range.last; ++reg)
            bytes.push_back(registers[reg]);
        named.push_back(
            {{"first", range.first}, {"last", range.last}, {"name", range.name}, {"bytes", bytes}});
    }
    return {{"device", name()},
            {"address", kDemodAddress},
            {"state", card::state_text(s)},
            {"in_reset", s.in_reset},
            {"awake", s.awake},
            {"core_held", s.core_held},
            {"program", demod_program_name(s.program)},
            {"family", demod_family_name(s.family)},
            {"rate_matches", s.rate_matches},
            {"cochannel_filter", s.cochannel_filter},
            {"equalizer_word", s.equalizer_word},
            {"program_start", s.program_start},
            {"run_at", optional_time(s.run_at)},
            {"locked", s.verdict.locked},
            {"lock_at", optional_time(s.verdict.locked ? s.verdict.lock_at : std::nullopt)},
            {"errors_counted", s.pending_errors},
            {"input", input_json(s.input)},
            {"registers", registers},
            {"named_registers", named}};
}

} // namespace card
