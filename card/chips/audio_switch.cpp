#include "card/chips/audio_switch.h"

#include "card/chips/btsc_processor.h"
#include "card/card.h"

#include <mutex>

namespace card {

std::string_view audio_source_name(AudioSource source) {
    switch (source) {
    case AudioSource::None:
        return "none";
    case AudioSource::TunerAudio:
        return "tuner audio";
    case AudioSource::LineAudio:
        return "line audio";
    case AudioSource::Unknown:
        return "unknown";
    }
    return "unknown";
}

std::string describe(const AudioOutput& output) {
    if (output.source == AudioSource::Unknown)
        return "muted (unknown switch pattern)";
    if (output.muted || output.source == AudioSource::None)
        return "muted";
    return std::string(audio_source_name(output.source));
}

AudioOutput AudioSwitch::output_for(ULONG gpio_levels) {
    switch (gpio_levels & kPinMask) {
    case kMute:
        return AudioOutput{AudioSource::None, true};
    case kTunerAudio:
        return AudioOutput{AudioSource::TunerAudio, false};
    case kLineAudio:
        return AudioOutput{AudioSource::LineAudio, false};
    default:
        return AudioOutput{AudioSource::Unknown, true};
    }
}

AudioOutput card_audio_output(Card& card) {
    // device_at and gpio_levels take the card's lock themselves; the
    // processor's state is read under it as well, since the bus writes it.
    auto* processor = dynamic_cast<BtscProcessor*>(card.device_at(kBtscAddress));
    if (processor == nullptr)
        return AudioSwitch::output_for(card.gpio_levels());
    std::lock_guard lock(card.capture().state_lock());
    return processor->output();
}

} // namespace card
