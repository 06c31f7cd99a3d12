// The BTSC stereo audio processor on the card's I2C bus at address byte 0x80,
// as the crossbar driver programs it. Every message is one write transaction:
// - 3 bytes: subaddress 0x00 (the control register) and a 16-bit value;
// - 5 bytes: subaddress 0x10 (demodulator register write) or 0x12 (DSP
//   register write), a 16-bit register number and a 16-bit value.
// Values and register numbers go high byte first. A message takes effect at
// its stop; one cut short (or a byte past its end, or an unknown subaddress,
// which are not acknowledged) changes nothing.
//
// Reset: bit 15 of the control register holds the processor in reset while it
// is set (writing it clears every register; demodulator and DSP writes are
// acknowledged and ignored meanwhile), and so does its reset input, GPIO pin 3
// low on the card, during which the bus does not even address it. Reads are
// not part of the model: a read transaction is not acknowledged.
//
// Audio output: the tuner audio plays once the demodulator is set up
// (registers 0x0030 and 0x0020 non-zero), the loudspeaker has a source (DSP
// 0x0008 non-zero) and a volume (the high byte of DSP 0x0000 non-zero); it is
// muted otherwise and whenever the processor is held in reset. The processor
// has no line input: with the line audio selected it stays silent.
#pragma once

#include "card/chips/audio_switch.h"
#include "card/bus/i2c_device.h"

#include "platform/kernel/hk_core.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace card {

class Card;

inline constexpr std::uint8_t kBtscAddress = 0x80;

inline constexpr std::uint8_t kBtscControl = 0x00;
inline constexpr std::uint8_t kBtscDemodulatorWrite = 0x10;
inline constexpr std::uint8_t kBtscDspWrite = 0x12;
inline constexpr std::uint16_t kBtscControlReset = 0x8000;

class BtscProcessor : public I2cDevice {
  public:
    // One complete message, as it arrived.
    struct Message {
        hk::VirtualTime time = 0;
        std::vector<std::uint8_t> bytes;
        bool applied = false; // false when the processor was held in reset by its control bit
    };

    std::string name() const override { return "btsc"; }
    bool on_start(bool read) override;
    bool on_write(std::uint8_t byte) override;
    std::uint8_t on_read(bool master_acks) override;
    void on_stop() override;

    std::uint16_t control() const { return control_; }
    // 0 for a register never written since the last reset.
    std::uint16_t demodulator_register(std::uint16_t reg) const;
    std::uint16_t dsp_register(std::uint16_t reg) const;
    // By the control bit or the reset input.
    bool held_in_reset() const;
    AudioOutput output() const;

    const std::vector<Message>& messages() const { return messages_; }
    void clear_messages() { messages_.clear(); }
    // Resets gone through: by the reset input and by the control bit.
    int line_resets() const { return line_resets_; }
    int control_resets() const { return control_resets_; }

    // A fault: writes to this register are refused at its register number's
    // low byte (not acknowledged), so the message never completes.
    void refuse_register(std::uint8_t subaddress, std::uint16_t reg);
    void clear_faults() { refused_.clear(); }

  protected:
    void on_reset_changed(bool asserted) override;

  private:
    static std::size_t message_length(std::uint8_t subaddress);
    bool refused(const std::vector<std::uint8_t>& bytes) const;
    void apply(Message& message);
    void clear_registers();

    std::vector<std::uint8_t> pending_;
    bool receiving_ = false;
    std::uint16_t control_ = 0;
    std::map<std::uint16_t, std::uint16_t> demodulator_;
    std::map<std::uint16_t, std::uint16_t> dsp_;
    std::vector<Message> messages_;
    std::vector<std::pair<std::uint8_t, std::uint16_t>> refused_;
    int line_resets_ = 0;
    int control_resets_ = 0;
};

// Fits a BTSC processor to the card at 0x80 with its reset input on the chip
// reset line (GPIO pin 3), as on the card, and returns it.
BtscProcessor& fit_btsc_processor(Card& card);

} // namespace card
