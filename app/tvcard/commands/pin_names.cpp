#include "app/tvcard/commands/pin_names.h"

#include "app/ksclient/guid_text.h"
#include "app/ksclient/tuner.h"
#include "app/tvcard/cli_error.h"
#include "app/tvcard/commands/xbar_pins.h"

namespace tvcard {

namespace {

bool same_medium(const KSPIN_MEDIUM& a, const KSPIN_MEDIUM& b) {
    return ks::same_guid(a.Set, b.Set) && a.Id == b.Id && a.Flags == b.Flags;
}

std::vector<std::string> tuner_pin_names(const ks::Filter& filter) {
    const auto& pins = filter.description().pins;
    std::vector<std::string> names(pins.size());
    auto caps = ks::Tuner(filter).caps();
    if (!caps.ok())
        return names;
    for (std::size_t i = 0; i < pins.size(); ++i) {
        if (same_medium(pins[i].medium, caps.record.VideoMedium))
            names[i] = "tuner video";
        else if (same_medium(pins[i].medium, caps.record.TVAudioMedium))
            names[i] = "tuner audio";
    }
    return names;
}

std::vector<std::string> crossbar_pin_names(const ks::Filter& filter) {
    const auto& pins = filter.description().pins;
    std::vector<std::string> names(pins.size());
    XbarState state;
    try {
        state = read_xbar(filter);
    } catch (const CliError&) {
        return names; // a crossbar that does not answer leaves its pins unnamed
    }
    // The crossbar numbers its inputs first, then its outputs, as the filter lists them.
    for (const XbarPin& pin : state.pins) {
        const std::size_t at = pin.input ? pin.index : state.inputs + pin.index;
        if (at < names.size() && pin.info.ok())
            names[at] = pin_type_name(pin.info.record.PinType);
    }
    return names;
}

} // namespace

std::vector<std::vector<std::string>> pin_names(const std::vector<ks::Filter>& filters) {
    std::vector<std::vector<std::string>> names;
    for (const ks::Filter& filter : filters) {
        const GUID& category = filter.description().category;
        if (ks::same_guid(category, KSCATEGORY_TVTUNER))
            names.push_back(tuner_pin_names(filter));
        else if (ks::same_guid(category, KSCATEGORY_CROSSBAR))
            names.push_back(crossbar_pin_names(filter));
        else
            names.emplace_back(filter.description().pins.size());
    }
    return names;
}

} // namespace tvcard
