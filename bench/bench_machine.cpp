#include "bench/bench_machine.h"

#include "app/ksclient/status_text.h"
#include "bench/bench_scan.h"
#include "card/air/channel_plan.h"

#include <string>

namespace bench {

std::unique_ptr<machine::Machine> boot(const BootOptions& options) {
    machine::MachineOptions settings;
    settings.scheduling = options.scheduling;
    settings.with_crossbar = options.with_crossbar;
    auto booted = std::make_unique<machine::Machine>(settings);
    const machine::DeviceState* tuner = booted->device("tuner");
    if (!tuner || !tuner->running)
        throw std::runtime_error("the tuner did not start: " +
                                 (tuner ? tuner->failure : std::string("no tuner device")));
    return booted;
}

ks::Tuner find_tuner() {
    std::optional<ks::Tuner> tuner = ks::Tuner::find_first();
    if (!tuner)
        throw std::runtime_error("no filter in KSCATEGORY_TVTUNER");
    return *tuner;
}

void set_mode(const ks::Tuner& tuner, ULONG mode) {
    auto reply = tuner.set_mode(mode);
    if (!reply.ok())
        throw std::runtime_error("KSPROPERTY_TUNER_MODE " + std::to_string(mode) +
                                 " refused: " + ks::status_text(reply.status));
}

void set_frequency(const ks::Tuner& tuner, ULONG hz) {
    auto reply = tuner.set_frequency(hz);
    if (!reply.ok())
        throw std::runtime_error("KSPROPERTY_TUNER_FREQUENCY " + std::to_string(hz) +
                                 " refused: " + ks::status_text(reply.status));
}

__attribute__((noinline)) KSPROPERTY_TUNER_STATUS_S status_request_once(const ks::Tuner& tuner) {
    auto reply = tuner.status();
    if (!reply.ok())
        throw std::runtime_error("KSPROPERTY_TUNER_STATUS refused: " +
                                 ks::status_text(reply.status));
    return reply.record;
}

__attribute__((noinline)) void status_request_run(const ks::Tuner& tuner, unsigned count) {
    for (unsigned i = 0; i < count; ++i)
        status_request_once(tuner);
}

const char* tuner_state_name(TunerState state) {
    switch (state) {
    case TunerState::Tv:
        return "tv";
    case TunerState::AtscIdle:
        return "atsc_idle";
    case TunerState::AtscTracking:
        return "atsc_tracking";
    }
    return "?";
}

void enter_state(machine::Machine& machine, const ks::Tuner& tuner, TunerState state) {
    constexpr unsigned kStrongAnalog = 3;   // WAAA on the outside connector
    constexpr unsigned kStrongDigital = 14; // KCCC-DT on the outside connector
    ScanSettings settings;
    ScanResult unused;
    switch (state) {
    case TunerState::Tv:
        settings.mode = KSPROPERTY_TUNER_MODE_TV;
        set_mode(tuner, settings.mode);
        tune_channel(machine, tuner, settings, kStrongAnalog, unused);
        return;
    case TunerState::AtscIdle:
        set_mode(tuner, KSPROPERTY_TUNER_MODE_ATSC);
        return;
    case TunerState::AtscTracking:
        settings.mode = KSPROPERTY_TUNER_MODE_ATSC;
        set_mode(tuner, settings.mode);
        if (!tune_channel(machine, tuner, settings, kStrongDigital, unused).signal)
            throw std::runtime_error("the strong digital station gives no signal");
        return;
    }
}

} // namespace bench
