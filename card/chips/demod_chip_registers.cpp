#include "card/chips/demod_chip_registers.h"

#include <cstdio>

namespace card {

namespace {

const DemodRegisterRange kNames[] = {
    {0x00, 0x00, "core enable"},
    {0x01, 0x01, "mode"},
    {0x02, 0x02, "front-end setup"},
    {0x03, 0x04, "filter select"},
    {0x07, 0x07, "input setup"},
    {0x08, 0x17, "filter coefficients"},
    {0x18, 0x18, "filter control"},
    {0x19, 0x1A, "loop word 1"},
    {0x1B, 0x1C, "loop word 2"},
    {0x1D, 0x1E, "loop word 3"},
    {0x1F, 0x20, "loop word 4"},
    {0x21, 0x25, "rate word"},
    {0x40, 0x40, "acquisition control"},
    {0x41, 0x41, "acquisition setup"},
    {0x42, 0x43, "equalizer word"},
    {0x44, 0x44, "tap layout"},
    {0x45, 0x46, "equalizer gain"},
    {0x47, 0x4B, "equalizer setup"},
    {0x4C, 0x4D, "control word 4C"},
    {0x4E, 0x4F, "control word 4E"},
    {0x50, 0x50, "tap index"},
    {0x51, 0x53, "equalizer step"},
    {0x54, 0x54, "tap position"},
    {0x55, 0x56, "tap value"},
    {0x57, 0x57, "quality select"},
    {0x5A, 0x5B, "quality"},
    {0x5C, 0x5D, "sync control"},
    {0x5E, 0x5E, "8VSB lock"},
    {0x84, 0x84, "output enable"},
    {0x85, 0x85, "power control"},
    {0x86, 0x86, "soft reset"},
    {0x90, 0x90, "QAM constellation"},
    {0xA0, 0xA5, "QAM loops"},
    {0xB0, 0xB0, "QAM control"},
    {0xB1, 0xB1, "QAM lock"},
    {0xB2, 0xB2, "QAM control"},
    {0xC0, 0xC0, "QAM decoder"},
    {0xD0, 0xD0, "error select"},
    {0xD1, 0xD1, "error setup"},
    {0xD4, 0xD4, "error count"},
    {0xE0, 0xE6, "output configuration"},
};

DemodRegisters make_power_on() {
    DemodRegisters regs{};
    // No measurement yet reads as the worst quality.
    regs[demod_reg::kQuality] = 0x7F;
    regs[demod_reg::kQuality + 1] = 0xFF;
    // The outputs come up in the configuration the library's image starts from.
    const std::uint8_t outputs[] = {0x7E, 0x00, 0x00, 0x01, 0xA5, 0x00, 0x0A};
    for (std::size_t i = 0; i < sizeof(outputs); ++i)
        regs[demod_reg::kOutputConfig + i] = outputs[i];
    return regs;
}

std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char byte[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(byte, sizeof(byte), "%02X", b);
        if (!text.empty())
            text += ' ';
        text += byte;
    }
    return text;
}

std::uint64_t rate_word(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t word = 0;
    for (std::uint8_t b : bytes)
        word = (word << 8) | b;
    return word;
}

std::string_view mode_meaning(std::uint8_t mode) {
    if (mode & 0x02)
        return "8VSB";
    return (mode & 0x01) ? "256-QAM" : "64-QAM";
}

std::string_view control_meaning(std::uint8_t value) {
    if (!(value & kControlEnable))
        return "disabled";
    if (value & kControlTraining)
        return "training";
    return (value & kControlRun) ? "run" : "enabled";
}

} // namespace

std::string demod_register_meaning(std::uint8_t first, const std::vector<std::uint8_t>& b,
                                   bool read) {
    if (b.empty())
        return {};
    switch (first) {
    case demod_reg::kMode:
        return std::string(mode_meaning(b[0]));
    case demod_reg::kRateWord:
        if (b.size() == 5) {
            const std::uint64_t word = rate_word(b);
            if (word == kVsbRateWord)
                return "8VSB";
            if (word == kQam256RateWord)
                return "256-QAM";
            if (word == kQam64RateWord)
                return "64-QAM";
        }
        return {};
    case demod_reg::kControl:
        return std::string(control_meaning(b[0]));
    case demod_reg::kSoftReset:
        return (b[0] & 0x01) ? "held" : "released";
    case demod_reg::kVsbLock:
        return read ? ((b[0] & kVsbLockBits) ? "locked" : "not locked") : std::string();
    case demod_reg::kQamLock:
        return read ? ((b[0] & kQamLockBit) ? "locked" : "not locked") : std::string();
    case demod_reg::kQualitySelect:
        return b[0] == kQualityLatchCommand ? "latch quality" : std::string();
    default:
        return {};
    }
}

const std::vector<DemodRegisterRange>& demod_named_registers() {
    static const std::vector<DemodRegisterRange> ranges(std::begin(kNames), std::end(kNames));
    return ranges;
}

const DemodRegisters& demod_power_on_registers() {
    static const DemodRegisters regs = make_power_on();
    return regs;
}

std::string_view demod_register_name(std::uint8_t reg) {
    for (const DemodRegisterRange& range : kNames)
        if (reg >= range.first && reg <= range.last)
            return range.name;
    return {};
}

std::string describe_demod_access(const DemodAccess& access) {
    char reg[4];
    std::snprintf(reg, sizeof(reg), "%02X", access.reg);
    std::string text = access.write ? "write " : "read ";
    text += reg;
    const std::string_view name = demod_register_name(access.reg);
    if (!name.empty()) {
        text += ' ';
        text += name;
    }
    text += ": ";
    text += access.bytes.empty() ? std::string("(no data)") : hex_bytes(access.bytes);
    const std::string detail = demod_register_meaning(access.reg, access.bytes, !access.write);
    if (!detail.empty())
        text += " (" + detail + ")";
    if (!access.acknowledged)
        text += " [not acknowledged]";
    return text;
}

void DemodAccessDecoder::feed(const I2cTransactionRecord& t, std::vector<DemodAccess>& out) {
    visit(t, [&out](const Access& a) {
        out.push_back({a.time, a.write, a.reg, std::vector<std::uint8_t>(a.bytes, a.bytes + a.size),
                       a.acknowledged});
    });
}

std::vector<DemodAccess> demod_accesses(const std::vector<I2cTransactionRecord>& transactions,
                                        std::uint8_t address) {
    std::vector<DemodAccess> accesses;
    DemodAccessDecoder decoder(address);
    for (const I2cTransactionRecord& t : transactions)
        decoder.feed(t, accesses);
    return accesses;
}

} // namespace card
