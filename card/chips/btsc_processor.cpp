#include "card/chips/btsc_processor.h"

#include "card/card.h"

#include <algorithm>

namespace card {

namespace {

constexpr std::size_t kControlMessage = 3;
constexpr std::size_t kRegisterMessage = 5;
constexpr std::uint16_t kDemodulatorStandard = 0x0030;
constexpr std::uint16_t kDemodulatorStart = 0x0020;
constexpr std::uint16_t kDspLoudspeakerVolume = 0x0000;
constexpr std::uint16_t kDspLoudspeakerSource = 0x0008;

std::uint16_t word(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint16_t>((high << 8) | low);
}

std::uint16_t value_in(const std::map<std::uint16_t, std::uint16_t>& registers, std::uint16_t reg) {
    auto found = registers.find(reg);
    return found == registers.end() ? 0 : found->second;
}

} // namespace

std::size_t BtscProcessor::message_length(std::uint8_t subaddress) {
    switch (subaddress) {
    case kBtscControl:
        return kControlMessage;
    case kBtscDemodulatorWrite:
    case kBtscDspWrite:
        return kRegisterMessage;
    default:
        return 0;
    }
}

bool BtscProcessor::on_start(bool read) {
    pending_.clear();
    receiving_ = !read;
    return !read;
}

// The register number is complete at its low byte (the third byte): that is
// where a refused register goes unacknowledged.
bool BtscProcessor::refused(const std::vector<std::uint8_t>& bytes) const {
    if (bytes.size() != 3 || message_length(bytes[0]) != kRegisterMessage)
        return false;
    auto key = std::make_pair(bytes[0], word(bytes[1], bytes[2]));
    return std::find(refused_.begin(), refused_.end(), key) != refused_.end();
}

bool BtscProcessor::on_write(std::uint8_t byte) {
    if (!receiving_)
        return false;
    const std::size_t length =
        pending_.empty() ? message_length(byte) : message_length(pending_[0]);
    if (length == 0 || pending_.size() >= length) {
        receiving_ = false; // an unknown subaddress or a byte too many: the message is void
        return false;
    }
    pending_.push_back(byte);
    if (refused(pending_)) {
        receiving_ = false;
        return false;
    }
    return true;
}

std::uint8_t BtscProcessor::on_read(bool) {
    return 0xFF;
}

void BtscProcessor::on_stop() {
    if (receiving_ && !pending_.empty() && pending_.size() == message_length(pending_[0])) {
        Message message;
        message.time = hk::now();
        message.bytes = pending_;
        apply(message);
        messages_.push_back(std::move(message));
    }
    pending_.clear();
    receiving_ = false;
}

void BtscProcessor::apply(Message& message) {
    const auto& b = message.bytes;
    if (b[0] == kBtscControl) {
        control_ = word(b[1], b[2]);
        if (control_ & kBtscControlReset) {
            clear_registers();
            ++control_resets_;
        }
        message.applied = true;
        return;
    }
    if (control_ & kBtscControlReset)
        return;
    auto& registers = b[0] == kBtscDemodulatorWrite ? demodulator_ : dsp_;
    registers[word(b[1], b[2])] = word(b[3], b[4]);
    message.applied = true;
}

void BtscProcessor::clear_registers() {
    demodulator_.clear();
    dsp_.clear();
}

void BtscProcessor::on_reset_changed(bool asserted) {
    pending_.clear();
    receiving_ = false;
    if (!asserted)
        return;
    control_ = 0;
    clear_registers();
    ++line_resets_;
}

std::uint16_t BtscProcessor::demodulator_register(std::uint16_t reg) const {
    return value_in(demodulator_, reg);
}

std::uint16_t BtscProcessor::dsp_register(std::uint16_t reg) const {
    return value_in(dsp_, reg);
}

bool BtscProcessor::held_in_reset() const {
    return in_reset() || (control_ & kBtscControlReset) != 0;
}

AudioOutput BtscProcessor::output() const {
    if (held_in_reset())
        return AudioOutput{AudioSource::None, true};
    const bool demodulating = demodulator_register(kDemodulatorStandard) != 0 &&
                              demodulator_register(kDemodulatorStart) != 0;
    const bool routed = dsp_register(kDspLoudspeakerSource) != 0;
    if (!demodulating || !routed)
        return AudioOutput{AudioSource::None, true};
    const bool audible = (dsp_register(kDspLoudspeakerVolume) >> 8) != 0;
    return AudioOutput{AudioSource::TunerAudio, !audible};
}

void BtscProcessor::refuse_register(std::uint8_t subaddress, std::uint16_t reg) {
    refused_.emplace_back(subaddress, reg);
}

BtscProcessor& fit_btsc_processor(Card& card) {
    auto& processor = card.add_device<BtscProcessor>(kBtscAddress);
    card.wire_reset(kChipResetPin, processor);
    return processor;
}

} // namespace card
