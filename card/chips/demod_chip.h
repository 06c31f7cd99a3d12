// The card's 8VSB/QAM demodulator at bus address 0x14, as a device on the I2C
// bus. It keeps a register file of 256 registers with its power-on values;
// a write transaction's first byte sets the register pointer and the bytes
// after it go to that register and the ones after it; a read transaction
// reads from the pointer on (the library reads one register a transaction).
// The pointer wraps from 0xFF to 0x00.
//
// While its reset input (GPIO pin 3) is low the chip acknowledges nothing and
// its registers go back to their power-on values; after the line goes high it
// needs `wake_time` before it answers. Register 0x86 bit 0 holds the
// demodulator core in reset; the program that follows its release is
// recognized from its writes (demod_chip_program.h) and, with the signal the
// tuner module delivers, decides lock (demod_chip_signal.h). The chip shows:
// - 0x5E: 0x0E while the 8VSB program holds lock, else 0;
// - 0xB1: bit 1 while a QAM program holds lock; the other bits as written;
// - 0x5A-0x5B: the raw quality latched by writing 0x38 to 0x57;
// - 0xD4: while 0xD0 holds 0, the segment errors counted since the previous
//   read (saturating at 255), cleared by the read;
// - 0x54-0x56: the tap latched by writing its index to 0x50 (demod_chip_taps.h).
// Registers 0x5E, 0x5A-0x5B, 0x54-0x56 and 0xD4 ignore writes.
//
// Hardware has no threads: the chip reads hk::now() at each access, and the
// signal source too unless the source's last answer still holds (a source may
// say for how long, DemodInputFeed), and counts the errors since the previous
// access then. What lock and dropout it shows is worked out again only when
// the input, the set-up or a time edge (the lock time, a dropout's start or
// end) may have changed it, not at every byte. Its state is guarded by its
// own lock, so a dump may be taken from another thread while the drivers use
// the bus.
#pragma once

#include "card/chips/demod_chip_program.h"
#include "card/chips/demod_chip_random.h"
#include "card/chips/demod_chip_registers.h"
#include "card/chips/demod_chip_signal.h"
#include "card/chips/demod_chip_taps.h"
#include "card/chips/demod_chip_types.h"
#include "card/bus/i2c_device.h"
#include "card/short_lock.h"

#include <nlohmann/json_fwd.hpp>

#include <mutex>
#include <optional>
#include <string>

namespace card {

// What the chip is doing, for tests, dumps and tvcard.
struct DemodStatus {
    bool in_reset = false;  // reset input asserted
    bool awake = true;      // answering on the bus
    bool core_held = false; // register 0x86 bit 0
    DemodProgram program = DemodProgram::None;
    DemodFamily family = DemodFamily::None;
    bool rate_matches = false;
    bool cochannel_filter = false;
    std::uint16_t equalizer_word = 0;
    hk::VirtualTime program_start = 0;
    std::optional<hk::VirtualTime> run_at;
    DemodVerdict verdict;
    std::uint64_t pending_errors = 0;
    DemodInput input;
};

class DemodChip : public I2cDevice {
  public:
    explicit DemodChip(DemodInputSource input, DemodChipSettings settings = {});
    explicit DemodChip(DemodInputFeed input, DemodChipSettings settings = {});
    DemodChip(const DemodChip&) = delete;
    DemodChip& operator=(const DemodChip&) = delete;

    std::string name() const override { return "demodulator"; }
    bool on_start(bool read) override;
    bool on_write(std::uint8_t byte) override;
    std::uint8_t on_read(bool master_acks) override;
    void on_stop() override;

    // The register as stored, and what a read would answer now, neither with
    // side effects (no latch, no count cleared).
    std::uint8_t stored(std::uint8_t reg) const;
    std::uint8_t peek(std::uint8_t reg) const;
    DemodStatus status() const;
    bool locked() const { return status().verdict.locked; }

    const DemodChipSettings& settings() const { return settings_; }
    // Replaces the signal source (the card connects it to the tuner module).
    void set_input(DemodInputSource input);
    void set_input(DemodInputFeed input);

    // "running, locked", "held in reset (GPIO pin 3 low)" ...: the state in
    // words, as the dumps begin.
    std::string state_text() const;

    // `tvcard regs`: the state and the named registers, for people and programs.
    std::string dump_text() const;
    nlohmann::json dump_json() const;

  protected:
    void on_reset_changed(bool asserted) override;

  private:
    bool answering(hk::VirtualTime now) const { return !in_reset() && now >= awake_at_; }
    // The input at `now`: the feed's last answer while it holds (asked at
    // every bus byte, so the check is kept in line).
    const DemodInput& read_input(hk::VirtualTime now) const {
        if (holding_ && feed_changes() == held_changes_ && now >= held_from_ && now < held_.until)
            return held_.input;
        return read_input_again(now);
    }
    // The source asked again: the feed once its answer no longer holds, a
    // plain source every time.
    const DemodInput& read_input_again(hk::VirtualTime now) const;
    std::uint64_t feed_changes() const {
        return feed_.changes ? feed_.changes->load(std::memory_order_acquire) : 0;
    }
    const DemodConfiguration& configuration() const {
        return configuration_ ? *configuration_ : configuration_again();
    }
    const DemodConfiguration& configuration_again() const;
    // Follows the input at a register access; returns the verdict at `now`.
    // This and the register helpers below are in line: every bus byte goes
    // through them.
    inline const DemodVerdict& observe(hk::VirtualTime now, const DemodInput& input);
    void start_acquisition(hk::VirtualTime now, const DemodInput& input);
    void write_register(std::uint8_t reg, std::uint8_t value, hk::VirtualTime now,
                        const DemodInput& input);
    void store_register(std::uint8_t reg, std::uint8_t value, hk::VirtualTime now,
                        const DemodInput& input);
    // The registers or the log changed: the configuration is worked out anew
    // when next asked.
    void set_up_changed() {
        configuration_.reset();
        ++situation_;
    }
    inline std::uint8_t read_register(std::uint8_t reg, const DemodVerdict& verdict);
    std::uint8_t answer_of(std::uint8_t reg, const DemodVerdict& verdict) const;
    DemodStatus status_locked() const;
    void power_on(hk::VirtualTime now);

    const DemodChipSettings settings_;
    // Nothing called under it comes back to the chip: the input source is
    // the tuner module's, or a test's.
    mutable ShortLock mutex_;
    DemodInputSource input_;
    DemodInputFeed feed_;
    // The feed's last answer, the time it was asked and the change count then.
    mutable DemodHeldInput held_;
    mutable DemodInputFacts held_facts_; // signal_.facts(held_.input)
    mutable hk::VirtualTime held_from_ = 0;
    mutable std::uint64_t held_changes_ = 0;
    mutable bool holding_ = false;
    // Moves whenever the input or the configuration may have changed: what
    // the signal model keeps of its last verdict holds only while it stays.
    mutable std::uint64_t situation_ = 0;
    DemodRegisters regs_{};
    DemodProgramLog log_;
    // What regs_ and log_ make of the set-up, asked at every byte and changed
    // only by writes and resets.
    mutable std::optional<DemodConfiguration> configuration_;
    DemodSignal signal_;
    DemodTaps taps_;
    DemodRandom random_;
    hk::VirtualTime awake_at_ = 0;
    bool core_held_ = false;

    // The transaction in progress.
    std::uint8_t pointer_ = 0;
    bool expect_pointer_ = false;
    bool wrote_equalizer_word_ = false;
};

} // namespace card
