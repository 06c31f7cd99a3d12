// The machine a benchmark runs on: the built-in card booted with the drivers
// as tvcard boots it, and the tuner filter an application finds on it. Every
// request a benchmark makes goes the whole road: ksclient, the class driver's
// checks, the driver's queue and dispatch, the bus-access library, the
// capture driver model and the chips.
#pragma once

#include "app/ksclient/tuner.h"
#include "app/machine/machine.h"

#include <memory>
#include <stdexcept>

namespace bench {

struct BootOptions {
    hk::SchedulingMode scheduling = hk::SchedulingMode::Deterministic;
    // The crossbar has no part in the tuner's figures; load it only when asked.
    bool with_crossbar = false;
};

// A booted machine whose tuner runs. Throws std::runtime_error (with the
// machine's own explanation) when the tuner does not start, so that a
// benchmark never measures a dead driver.
std::unique_ptr<machine::Machine> boot(const BootOptions& options = {});

// The tuner filter of the machine booted last. Throws when there is none.
ks::Tuner find_tuner();

// Sets the mode and fails loudly when the driver refuses it.
void set_mode(const ks::Tuner& tuner, ULONG mode);
// Tunes and fails loudly when the driver refuses the frequency.
void set_frequency(const ks::Tuner& tuner, ULONG hz);

// One KSPROPERTY_TUNER_STATUS get; throws when the driver refuses it. Kept out
// of line so that a profile shows the requests under a name of their own.
KSPROPERTY_TUNER_STATUS_S status_request_once(const ks::Tuner& tuner);
// `count` of them in a row.
void status_request_run(const ks::Tuner& tuner, unsigned count);

// The states of the tuner in which a status request is measured.
enum class TunerState {
    Tv,           // TV mode, tuned: one status byte read from the tuner module
    AtscIdle,     // ATSC mode, demodulator set up, no frequency yet: no tracking thread
    AtscTracking, // ATSC mode, tuned to a station: the tracking thread polls meanwhile
};
const char* tuner_state_name(TunerState state);
// Brings the booted machine's tuner into `state`.
void enter_state(machine::Machine& machine, const ks::Tuner& tuner, TunerState state);

} // namespace bench
