// A channel scan the way an application runs one: choose the mode, tune each
// channel of the plan in turn and read the tuner's status until the channel
// shows a signal or the wait runs out.
#pragma once

#include "app/ksclient/tuner.h"
#include "app/machine/machine.h"

#include <cstdint>
#include <vector>

namespace bench {

struct ScanSettings {
    ULONG mode = KSPROPERTY_TUNER_MODE_ATSC;
    unsigned first_channel = 2;
    unsigned last_channel = 69;
    // ATSC: how often the status is read while waiting for the demodulator,
    // and how long a channel is given before it counts as empty. The library's
    // 8VSB search gives up on an empty channel after about 3.7 s of voting, so
    // 4 s lets every channel have one whole search; the slowest station of the
    // built-in air (the one with co-channel interference) shows after 1.3 s.
    hk::VirtualTime poll_interval = 50 * hk::kMillisecond;
    hk::VirtualTime lock_limit = 4 * hk::kSecond;
};

struct ChannelResult {
    unsigned channel = 0;
    ULONG frequency = 0;
    bool pll_locked = false;            // Busy 0 at the last status read
    bool signal = false;                // ATSC: SignalStrength 100
    hk::VirtualTime time_to_signal = 0; // from the frequency request, when `signal`
};

struct ScanResult {
    std::vector<ChannelResult> channels;
    unsigned pll_locks = 0;
    unsigned signals = 0;
    unsigned status_requests = 0;
    hk::VirtualTime slowest_signal = 0;
};

// TV mode: each channel is read once, the tuner's settling time (from its mode
// capabilities) after the frequency request, as tvcard tune does. ATSC mode:
// the status is read every poll_interval until SignalStrength is 100 or
// lock_limit has passed. Throws std::runtime_error when the driver refuses a
// request.
ScanResult scan(machine::Machine& machine, const ks::Tuner& tuner, const ScanSettings& settings);

// One channel of a scan in the mode the tuner is in now: the frequency request
// and the wait that follows it.
ChannelResult tune_channel(machine::Machine& machine, const ks::Tuner& tuner,
                           const ScanSettings& settings, unsigned channel, ScanResult& result);

} // namespace bench
