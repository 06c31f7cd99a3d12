// Which program the library ran, as the chip can tell from what was written
// since the last soft reset: the mode register, the rate word, the steps of
// the acquisition control register and the equalizer words, and whether the
// co-channel filter is in. The steps also say when acquisition runs: the
// control register must go through training (enable and training bits) before
// a run value (enable and run bits, training clear) starts it.
#pragma once

#include "card/chips/demod_chip_registers.h"

#include <optional>
#include <string_view>
#include <vector>

namespace card {

enum class DemodFamily { None, Vsb, Qam256, Qam64 };

enum class DemodProgram {
    None,      // nothing written since the soft reset
    Equalizer, // the 8VSB equalizer restart
    Cochannel, // the 8VSB co-channel restart
    Static,    // the 8VSB restart for taps that neither move nor are strong
    Dynamic,   // the 8VSB restart for moving taps
    Qam256,    // the 256-QAM start
    Qam64,     // the 64-QAM start
    Unknown,   // mode and rate word that no program writes together
};

std::string_view demod_program_name(DemodProgram program);
std::string_view demod_family_name(DemodFamily family);

// The record of one program, from the soft reset that began it.
class DemodProgramLog {
  public:
    void restart(hk::VirtualTime now);
    void on_control(std::uint8_t value, hk::VirtualTime now);
    void on_equalizer_word(std::uint16_t word) { equalizer_words_.push_back(word); }
    void note_write() { written_ = true; }

    hk::VirtualTime started() const { return started_; }
    // When acquisition began to run, if it runs.
    std::optional<hk::VirtualTime> run_at() const { return run_at_; }
    bool written() const { return written_; }
    const std::vector<std::uint8_t>& control_steps() const { return control_steps_; }
    const std::vector<std::uint16_t>& equalizer_words() const { return equalizer_words_; }

  private:
    hk::VirtualTime started_ = 0;
    bool written_ = false;
    bool trained_ = false;
    std::optional<hk::VirtualTime> run_at_;
    std::vector<std::uint8_t> control_steps_;
    std::vector<std::uint16_t> equalizer_words_;
};

// What the registers and the log make of the chip's set-up.
struct DemodConfiguration {
    DemodFamily family = DemodFamily::None; // by the mode register, when the rate word agrees
    bool rate_matches = false;
    bool cochannel_filter = false;
    std::uint16_t equalizer_word = 0;
    DemodProgram program = DemodProgram::None;
};

DemodConfiguration demod_configuration(const DemodRegisters& regs, const DemodProgramLog& log,
                                       double rate_tolerance_ppm);

// The equalizer word follows a moving echo when its bits 12-13 are 3 (the
// fast-tracking setting that measure chooses when taps move).
bool equalizer_word_tracks_motion(std::uint16_t word);

// The family a station's modulation needs.
DemodFamily demod_family_for(DemodModulation modulation);

} // namespace card
