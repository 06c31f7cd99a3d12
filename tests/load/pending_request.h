// A request handed to a device without waiting for it, as an application's
// overlapped call leaves it with the class driver. A property request is
// checked against the filter's published tables the way the class driver
// checks every one, then delivered to the minidriver, whose queue may hold it
// behind others; it owns its property and data buffers until its answer is
// collected. Other commands (the system's paging out) go as they are.
#pragma once

#include "platform/include/ks_types.h"
#include "platform/include/stream_class.h"
#include "platform/streamclass/adapter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace loadtest {

class PendingRequest {
  public:
    PendingRequest() = default;

    template <class S>
    static PendingRequest get(sc::Adapter& adapter, const GUID& set, ULONG id,
                              const S& request = S{}) {
        return PendingRequest(adapter, sc::Verb::Get, set, id, &request, sizeof(S));
    }
    template <class S>
    static PendingRequest set(sc::Adapter& adapter, const GUID& set, ULONG id, const S& value) {
        return PendingRequest(adapter, sc::Verb::Set, set, id, &value, sizeof(S));
    }
    static PendingRequest command(sc::Adapter& adapter, SRB_COMMAND command);

    // Waits (a kernel wait) for the minidriver to finish the request; a
    // request the class driver refused on its own answers at once.
    sc::Reply wait();
    // Whether the class driver passed the request on to the minidriver.
    bool delivered() const { return delivered_; }

    // The data buffer as the minidriver left it (valid after wait()).
    template <class S>
    S answer() const {
        S record{};
        std::memcpy(&record, buffers_->data.data(), std::min(sizeof(S), buffers_->data.size()));
        return record;
    }

  private:
    struct Buffers {
        std::vector<unsigned char> property;
        std::vector<unsigned char> data;
        STREAM_PROPERTY_DESCRIPTOR descriptor{};
    };

    PendingRequest(sc::Adapter& adapter, sc::Verb verb, const GUID& set, ULONG id,
                   const void* record, ULONG size);

    std::unique_ptr<Buffers> buffers_;
    sc::Ticket ticket_;
    bool delivered_ = false;
    sc::Reply refused_;
};

} // namespace loadtest
