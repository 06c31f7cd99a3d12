// Typed calls of the tuner property set (PROPSETID_TUNER) on a tuner filter,
// each returning the request's status and the record the driver answered.
#pragma once

#include "app/ksclient/filter.h"

#include <optional>

namespace ks {

class Tuner {
  public:
    explicit Tuner(Filter filter) : filter_(std::move(filter)) {}
    // The first filter in KSCATEGORY_TVTUNER, if there is one.
    static std::optional<Tuner> find_first();

    const Filter& filter() const { return filter_; }

    PropertyReply<KSPROPERTY_TUNER_CAPS_S> caps() const;
    // The capabilities of `mode` as asked; the driver may answer for another
    // mode and say so in the returned property's Mode.
    PropertyReply<KSPROPERTY_TUNER_MODE_CAPS_S> mode_caps(ULONG mode) const;
    PropertyReply<KSPROPERTY_TUNER_MODE_S> mode() const;
    PropertyReply<KSPROPERTY_TUNER_MODE_S> set_mode(ULONG mode) const;
    PropertyReply<KSPROPERTY_TUNER_STANDARD_S> standard() const;
    PropertyReply<KSPROPERTY_TUNER_STANDARD_S> set_standard(ULONG standard) const;
    PropertyReply<KSPROPERTY_TUNER_FREQUENCY_S> frequency() const;
    // `request` carries the frequency and whatever else the caller fills in
    // (channel, country); the record's Property header is filled here.
    PropertyReply<KSPROPERTY_TUNER_FREQUENCY_S>
    set_frequency(const KSPROPERTY_TUNER_FREQUENCY_S& request) const;
    PropertyReply<KSPROPERTY_TUNER_FREQUENCY_S> set_frequency(ULONG hz) const;
    PropertyReply<KSPROPERTY_TUNER_INPUT_S> input() const;
    PropertyReply<KSPROPERTY_TUNER_INPUT_S> set_input(ULONG index) const;
    PropertyReply<KSPROPERTY_TUNER_STATUS_S> status() const;

  private:
    Filter filter_;
};

} // namespace ks
