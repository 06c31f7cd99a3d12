// The card's audio output and the analog audio switch on GPIO pins 0 to 4 and
// 7, which picks the audio that leaves the card by the pattern on those pins:
// 0x83 mutes it, 0x0E passes the tuner audio, 0x8A the line input. Any other
// pattern selects nothing (the switch's state is then undefined, and the
// output is taken as muted). The switch has no state of its own: it follows
// the lines, so reading it at any time tells what it does.
//
// What leaves the card is what its audio hardware makes of it: the BTSC
// processor's output when one is fitted at 0x80, the GPIO switch's otherwise
// (card_audio_output). The video output is the capture driver's selected
// video input (Card::video_source).
#pragma once

#include "platform/include/nt_types.h"

#include <string>
#include <string_view>

namespace card {

class Card;

enum class AudioSource {
    None,       // nothing selected: muted
    TunerAudio, // the tuner module's sound carrier
    LineAudio,  // the line input connector
    Unknown,    // a switch pattern that selects nothing defined
};

std::string_view audio_source_name(AudioSource source);

struct AudioOutput {
    AudioSource source = AudioSource::None;
    bool muted = true;

    bool operator==(const AudioOutput&) const = default;
};

// "tuner audio", "line audio", "muted", or "muted (unknown switch pattern)".
std::string describe(const AudioOutput& output);

class AudioSwitch {
  public:
    static constexpr ULONG kPinMask = 0x9F;
    static constexpr ULONG kMute = 0x83;
    static constexpr ULONG kTunerAudio = 0x0E;
    static constexpr ULONG kLineAudio = 0x8A;

    // What the switch passes with the GPIO lines at these levels.
    static AudioOutput output_for(ULONG gpio_levels);
};

// The card's audio output as a listener hears it. Takes the card's lock.
AudioOutput card_audio_output(Card& card);

} // namespace card
