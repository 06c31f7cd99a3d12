// The graph an application builds from the filters it found: an output pin is
// joined to an input pin of another filter when both carry the same medium
// (set, Id and Flags), the way the tuner's video output meets the crossbar's
// tuner video input. Pins left without a partner are listed as such.
#pragma once

#include "app/ksclient/filter.h"

#include <cstddef>
#include <vector>

namespace ks {

struct PinRef {
    std::size_t filter = 0; // index into the filters given
    ULONG pin = 0;
    bool operator==(const PinRef&) const = default;
};

struct Connection {
    PinRef from; // an output pin
    PinRef to;   // an input pin of another filter
    KSPIN_MEDIUM medium{};
};

struct Graph {
    std::vector<Connection> connections; // by output pin, then input pin, in filter order
    std::vector<PinRef> unmatched;       // pins in no connection, in filter and pin order
};

Graph join_by_medium(const std::vector<FilterDescription>& filters);

} // namespace ks
