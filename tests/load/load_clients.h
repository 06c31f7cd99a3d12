// The application side of a load run: threads that send property requests to
// both devices at once, the way several applications of one machine do (a TV
// viewer tuning, a signal meter polling the status, a capture application
// routing the crossbar). Most send bursts of requests without waiting between
// them, so that requests meet in the drivers' queues; a channel changer and a
// mode switcher tune the way a viewer does, one request at a time.
#pragma once

#include "tests/load/load_machine.h"
#include "tests/load/request_ledger.h"

#include <cstddef>
#include <string>
#include <vector>

namespace loadtest {

// Channel-plan frequencies on the built-in air's outside connector: the 8VSB
// stations (channels 14, 27, 45 and 51) and two analog ones (3 and 5).
inline constexpr ULONG kDigitalChannels[] = {471250000, 549250000, 657250000, 693250000};
inline constexpr ULONG kAnalogChannels[] = {61250000, 77250000};

struct LoadPlan {
    hk::VirtualTime duration = 0;
    int tuner_clients = 0;    // bursts of tuner gets (and sets when burst_tunes)
    int crossbar_clients = 0; // bursts of crossbar gets and route sets
    bool burst_tunes = false;
    // A viewer changing the channel (digital stations) every so often; 0: none.
    hk::VirtualTime channel_change_every = 0;
    // The tuner mode switched between TV and ATSC every so often; 0: never.
    hk::VirtualTime mode_switch_every = 0;
    // The tuner's bursts also page the driver out now and then.
    bool paging_out = false;
};

struct LoadResult {
    std::vector<SentRequest> requests;
    // Answers that are wrong whatever the order (a status no request of that
    // kind may finish with, a route answer for another output ...).
    std::vector<std::string> answer_problems;
    std::size_t locked_status_answers = 0; // ATSC status answers with SignalStrength 100
    // The state each device started the run in.
    std::int64_t initial_frequency = 0;
    std::int64_t initial_mode = 0;
    std::int64_t initial_video_route = 0;
    std::int64_t initial_audio_route = 0;
};

// Runs the plan's threads on the machine until its duration has gone by in
// virtual time and every thread has collected its last answer.
LoadResult run_load(LoadMachine& machine, const LoadPlan& plan);

} // namespace loadtest
