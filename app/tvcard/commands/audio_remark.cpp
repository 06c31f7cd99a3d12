#include "app/tvcard/commands/audio_remark.h"

namespace tvcard {

std::optional<std::string> silent_audio_remark(const XbarState& state,
                                               const card::AudioOutput& audio) {
    if (!audio.muted)
        return std::nullopt;
    for (const XbarPin& pin : state.pins) {
        if (pin.input || pin.info.record.PinType != KS_PhysConn_Audio_AudioDecoder)
            continue;
        for (const XbarRoute& route : state.routes) {
            if (route.output != pin.index || !route.reply.ok() ||
                route.reply.record.IndexInputPin == kNoInput)
                continue;
            return "The card's audio output is silent although the crossbar routes " +
                   input_label(state, route.reply.record.IndexInputPin) +
                   " to it: the audio hardware does not hold that route. On the built-in card "
                   "GPIO pin 3 resets the BTSC processor with the demodulator, so the tuner's "
                   "reset on a switch to ATSC wipes its programming; route the audio again "
                   "(tvcard help card).\n";
        }
    }
    return std::nullopt;
}

void add_silent_audio_remark(machine::Machine& machine, const XbarState& state, Output& out) {
    auto remark = silent_audio_remark(state, card::card_audio_output(machine.card()));
    if (!remark)
        return;
    out.text += *remark;
    out.json["audio_remark"] = remark->substr(0, remark->size() - 1);
}

void add_silent_audio_remark(machine::Machine& machine, Output& out) {
    auto crossbars = ks::find_filters(KSCATEGORY_CROSSBAR);
    if (crossbars.empty())
        return;
    add_silent_audio_remark(machine, read_xbar(crossbars.front()), out);
}

} // namespace tvcard
