// What route, xbar and status say when the crossbar routes an audio input to
// its audio output but nothing leaves the card. The two drivers share GPIO
// pin 3 as a reset line: the tuner's demodulator reset (on its first switch
// to ATSC) also resets the BTSC processor, which forgets its programming,
// while the crossbar still reports the route it set.
#pragma once

#include "app/machine/machine.h"
#include "app/tvcard/commands/session.h"
#include "app/tvcard/commands/xbar_pins.h"
#include "card/chips/audio_switch.h"

#include <optional>
#include <string>

namespace tvcard {

// The remark, one line with its newline, or nothing when the card's audio is
// as the route says (or no audio input is routed).
std::optional<std::string> silent_audio_remark(const XbarState& state,
                                               const card::AudioOutput& audio);

// Adds the remark to a command's output ("audio_remark" in its JSON) when
// there is one, reading the crossbar the way route and xbar do; a card without
// a crossbar filter has none.
void add_silent_audio_remark(machine::Machine& machine, Output& out);
void add_silent_audio_remark(machine::Machine& machine, const XbarState& state, Output& out);

} // namespace tvcard
