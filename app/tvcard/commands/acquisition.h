// An ATSC acquisition as seen from the card: from the frequency request to
// the first time the demodulator answered the driver's lock query with lock,
// in virtual time, and what the chip shows then.
#pragma once

#include "app/machine/machine.h"
#include "app/tvcard/commands/demod_reading.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace tvcard {

class BusWriteFold;

// Longest a tune or a scan waits for lock on one channel: the driver's
// acquisition (its lock vote included) is over well before this.
inline constexpr hk::VirtualTime kAcquisitionLimit = 3 * hk::kSecond;
// A scanner gives up on a channel with no carrier at all after this long
// (dvbv5-scan does the same before it waits for lock).
inline constexpr hk::VirtualTime kCarrierWait = 30 * hk::kMillisecond;
// How often the wait looks at the chip.
inline constexpr hk::VirtualTime kAcquisitionStep = 10 * hk::kMillisecond;

struct Acquisition {
    hk::VirtualTime tuned_at = 0;              // the frequency request went out
    std::optional<hk::VirtualTime> first_lock; // the chip's first lock answer on the bus
    std::uint64_t errors_read = 0;             // segment errors the driver read since tuning
    DemodReading reading;                      // the chip at the end of the wait
    std::optional<hk::VirtualTime> duration() const {
        if (!first_lock)
            return std::nullopt;
        return *first_lock - tuned_at;
    }
};

// `bus` reads the demodulator's accesses since the tuning (after the mark
// taken before it, from `tuned_at` on). Lets virtual time run from `min_wait` on until the chip has
// reported lock on the bus and the driver has begun tracking (its first quality latch), looked at
// every kAcquisitionStep, or until `limit` has passed since `tuned_at`, or kCarrierWait after
// `min_wait` when the chip sees no signal.
struct LockWait {
    hk::VirtualTime waited = 0;
    bool chip_locked = false; // the chip held lock at one of the looks
};
// `writes`, when given, is looked at with the accesses at every step, so
// that the trace need not keep the whole wait for it either.
LockWait wait_for_lock(machine::Machine& machine, DemodBusFold& bus, hk::VirtualTime tuned_at,
                       hk::VirtualTime min_wait, hk::VirtualTime limit = kAcquisitionLimit,
                       BusWriteFold* writes = nullptr);

// What the accesses since the tuning and the chip say now. `read_trace`
// false skips the accesses (a chip that never held lock cannot have reported it).
Acquisition acquisition_since(const machine::Machine& machine, DemodBusFold& bus,
                              hk::VirtualTime tuned_at, bool read_trace = true);

nlohmann::json acquisition_json(const Acquisition& acquisition);
std::string acquisition_text(const Acquisition& acquisition);

} // namespace tvcard
