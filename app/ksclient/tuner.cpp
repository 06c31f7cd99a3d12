#include "app/ksclient/tuner.h"

namespace ks {

std::optional<Tuner> Tuner::find_first() {
    std::vector<Filter> tuners = find_filters(KSCATEGORY_TVTUNER);
    if (tuners.empty())
        return std::nullopt;
    return Tuner(std::move(tuners.front()));
}

PropertyReply<KSPROPERTY_TUNER_CAPS_S> Tuner::caps() const {
    return filter_.get<KSPROPERTY_TUNER_CAPS_S>(PROPSETID_TUNER, KSPROPERTY_TUNER_CAPS);
}

PropertyReply<KSPROPERTY_TUNER_MODE_CAPS_S> Tuner::mode_caps(ULONG mode) const {
    KSPROPERTY_TUNER_MODE_CAPS_S request{};
    request.Mode = mode;
    return filter_.get(PROPSETID_TUNER, KSPROPERTY_TUNER_MODE_CAPS, request);
}

PropertyReply<KSPROPERTY_TUNER_MODE_S> Tuner::mode() const {
    return filter_.get<KSPROPERTY_TUNER_MODE_S>(PROPSETID_TUNER, KSPROPERTY_TUNER_MODE);
}

PropertyReply<KSPROPERTY_TUNER_MODE_S> Tuner::set_mode(ULONG mode) const {
    KSPROPERTY_TUNER_MODE_S value{};
    value.Mode = mode;
    return filter_.set(PROPSETID_TUNER, KSPROPERTY_TUNER_MODE, value);
}

PropertyReply<KSPROPERTY_TUNER_STANDARD_S> Tuner::standard() const {
    return filter_.get<KSPROPERTY_TUNER_STANDARD_S>(PROPSETID_TUNER, KSPROPERTY_TUNER_STANDARD);
}

PropertyReply<KSPROPERTY_TUNER_STANDARD_S> Tuner::set_standard(ULONG standard) const {
    KSPROPERTY_TUNER_STANDARD_S value{};
    value.Standard = standard;
    return filter_.set(PROPSETID_TUNER, KSPROPERTY_TUNER_STANDARD, value);
}

PropertyReply<KSPROPERTY_TUNER_FREQUENCY_S> Tuner::frequency() const {
    return filter_.get<KSPROPERTY_TUNER_FREQUENCY_S>(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY);
}

PropertyReply<KSPROPERTY_TUNER_FREQUENCY_S>
Tuner::set_frequency(const KSPROPERTY_TUNER_FREQUENCY_S& request) const {
    return filter_.set(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, request);
}

PropertyReply<KSPROPERTY_TUNER_FREQUENCY_S> Tuner::set_frequency(ULONG hz) const {
    KSPROPERTY_TUNER_FREQUENCY_S value{};
    value.Frequency = hz;
    return set_frequency(value);
}

PropertyReply<KSPROPERTY_TUNER_INPUT_S> Tuner::input() const {
    return filter_.get<KSPROPERTY_TUNER_INPUT_S>(PROPSETID_TUNER, KSPROPERTY_TUNER_INPUT);
}

PropertyReply<KSPROPERTY_TUNER_INPUT_S> Tuner::set_input(ULONG index) const {
    KSPROPERTY_TUNER_INPUT_S value{};
    value.InputIndex = index;
    return filter_.set(PROPSETID_TUNER, KSPROPERTY_TUNER_INPUT, value);
}

PropertyReply<KSPROPERTY_TUNER_STATUS_S> Tuner::status() const {
    return filter_.get<KSPROPERTY_TUNER_STATUS_S>(PROPSETID_TUNER, KSPROPERTY_TUNER_STATUS);
}

} // namespace ks
