// What a tune did and what the card showed after it, as one record: each
// request with the value sent and the driver's answer, in the order sent,
// then (once the driver took the frequency) the tuner's records, the PLL
// writes on the bus and what the chips receive. The work that fills it does
// not print; the writers in app/tvcard/output/tune_writers.h make its words
// and JSON.
#pragma once

#include "app/ksclient/tuner.h"
#include "app/machine/machine.h"
#include "app/tvcard/commands/acquisition.h"
#include "app/tvcard/commands/bus_activity.h"
#include "app/tvcard/commands/bus_writes.h"
#include "app/tvcard/commands/commands.h"
#include "card/chips/tuner_module.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tvcard {

// One set request: what was sent and how the driver answered.
template <class S>
struct SetRequest {
    ULONG value = 0;
    ks::PropertyReply<S> reply;
};

struct TuneResult {
    bool unchecked = false; // --unchecked: the values went to the driver as given
    std::uint32_t frequency = 0;
    std::optional<unsigned> channel;
    std::optional<std::string> station;

    // The requests, in the order sent: the mode and the input only when asked for.
    std::optional<SetRequest<KSPROPERTY_TUNER_MODE_S>> mode_set;
    std::optional<SetRequest<KSPROPERTY_TUNER_INPUT_S>> input_set;
    SetRequest<KSPROPERTY_TUNER_FREQUENCY_S> frequency_set;
    bool tuned() const { return frequency_set.reply.ok(); }

    hk::VirtualTime time = 0; // when the tune ended

    // A refusal under --unchecked: what reached the card since the first request.
    std::vector<BusEvent> bus;

    // Once tuned: the mode as read before the frequency went out, the status
    // `waited` after it, the input, and what the card shows.
    ks::PropertyReply<KSPROPERTY_TUNER_MODE_S> mode;
    ks::PropertyReply<KSPROPERTY_TUNER_STATUS_S> status;
    ks::PropertyReply<KSPROPERTY_TUNER_INPUT_S> input;
    hk::VirtualTime waited = 0;
    std::uint8_t tuner_address = 0;
    std::vector<BusWrite> pll_writes;
    std::optional<card::Reception> reception; // a card with a tuner module
    std::optional<Acquisition> acquisition;   // ATSC, on a card with a demodulator
};

// Sends the command's requests (its station already resolved into a
// frequency), waits as it asks and reads what the card then shows. Throws
// CommandError when a request is refused, unless --unchecked: the refusal of
// the frequency is then the result.
TuneResult tune_card(machine::Machine& machine, const ks::Tuner& tuner, const TuneCommand& command,
                     std::uint8_t tuner_address);

} // namespace tvcard
