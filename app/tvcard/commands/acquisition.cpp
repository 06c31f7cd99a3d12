#include "app/tvcard/commands/acquisition.h"

#include "app/tvcard/commands/quantities.h"
#include "app/tvcard/output/records.h"

#include "card/chips/demod_chip_registers.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tvcard {

namespace {

// Lock reported, and the driver's tracking has latched a first quality, so
// that what the chip shows is measured, not its power-on values.
bool settled(const DemodBusView& view) {
    return first_lock_report(view) && view.first_quality_latch;
}

} // namespace

LockWait wait_for_lock(machine::Machine& machine, DemodBusFold& bus, hk::VirtualTime tuned_at,
                       hk::VirtualTime min_wait, hk::VirtualTime limit, BusWriteFold* writes) {
    // The accesses are folded in at every step, so the trace keeps no more
    // than a step of them. Whether they tell of lock is asked only while the
    // chip holds lock and its quality select holds the latch command (until
    // then the driver cannot have been told of lock and latched a quality),
    // and then at most every kTraceLook.
    constexpr hk::VirtualTime kTraceLook = 200 * hk::kMillisecond;
    const card::DemodChip* chip = machine.chips().demod;
    const hk::VirtualTime start = machine.now();
    std::optional<hk::VirtualTime> looked;
    LockWait result;
    machine.run_for(min_wait);
    while (chip != nullptr && machine.now() - tuned_at < limit) {
        const card::DemodStatus status = chip->status();
        if (!status.input.present && machine.now() - start >= min_wait + kCarrierWait)
            break;
        const bool locked = status.verdict.locked;
        result.chip_locked = result.chip_locked || locked;
        const bool latched =
            chip->stored(card::demod_reg::kQualitySelect) == card::kQualityLatchCommand;
        const DemodBusView& view = bus.look();
        if (writes != nullptr)
            writes->fold(machine.now());
        if (locked && latched && (!looked || machine.now() - *looked >= kTraceLook)) {
            looked = machine.now();
            if (settled(view))
                break;
        }
        machine.run_for(std::min(kAcquisitionStep, limit - (machine.now() - tuned_at)));
    }
    result.waited = machine.now() - start;
    return result;
}

Acquisition acquisition_since(const machine::Machine& machine, DemodBusFold& bus,
                              hk::VirtualTime tuned_at, bool read_trace) {
    Acquisition a;
    a.tuned_at = tuned_at;
    if (read_trace) {
        const DemodBusView& view = bus.look();
        a.first_lock = first_lock_report(view);
        a.errors_read = view.errors_read;
    }
    if (const card::DemodChip* chip = machine.chips().demod)
        a.reading = read_demod(*chip);
    return a;
}

nlohmann::json acquisition_json(const Acquisition& a) {
    nlohmann::json j = {{"tuned_at_100ns", a.tuned_at},
                        {"first_lock_100ns", nullptr},
                        {"acquisition_100ns", nullptr},
                        {"errors_read", a.errors_read},
                        {"demodulator", reading_json(a.reading)}};
    if (a.first_lock) {
        j["first_lock_100ns"] = *a.first_lock;
        j["acquisition_100ns"] = *a.duration();
    }
    return j;
}

std::string acquisition_text(const Acquisition& a) {
    std::string text = reading_text(a.reading);
    text += field_line("ErrorsRead", std::to_string(a.errors_read) + " since tuning");
    if (a.first_lock)
        text += field_line("Acquisition", seconds_text(*a.duration()) + " (tuned at " +
                                              seconds_text(a.tuned_at) + ", lock reported at " +
                                              seconds_text(*a.first_lock) + ")");
    else
        text += field_line("Acquisition",
                           "no lock reported since tuning at " + seconds_text(a.tuned_at));
    return text;
}

} // namespace tvcard
