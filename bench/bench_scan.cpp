#include "bench/bench_scan.h"

#include "bench/bench_machine.h"
#include "card/air/channel_plan.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

namespace bench {

namespace {

hk::VirtualTime settling_time(const ks::Tuner& tuner, ULONG mode) {
    auto caps = tuner.mode_caps(mode);
    if (!caps.ok())
        throw std::runtime_error("KSPROPERTY_TUNER_MODE_CAPS refused");
    return hk::VirtualTime(caps.record.SettlingTime) * hk::kMillisecond;
}

void read_once(machine::Machine& machine, const ks::Tuner& tuner, hk::VirtualTime settle,
               ChannelResult& channel, ScanResult& result) {
    machine.run_for(settle);
    KSPROPERTY_TUNER_STATUS_S status = status_request_once(tuner);
    ++result.status_requests;
    channel.pll_locked = status.Busy == 0;
}

void wait_for_signal(machine::Machine& machine, const ks::Tuner& tuner,
                     const ScanSettings& settings, ChannelResult& channel, ScanResult& result) {
    const hk::VirtualTime tuned_at = machine.now();
    for (;;) {
        KSPROPERTY_TUNER_STATUS_S status = status_request_once(tuner);
        ++result.status_requests;
        channel.pll_locked = status.Busy == 0;
        const hk::VirtualTime waited = machine.now() - tuned_at;
        if (status.SignalStrength == 100) {
            channel.signal = true;
            channel.time_to_signal = waited;
            return;
        }
        if (waited >= settings.lock_limit)
            return;
        machine.run_for(std::min(settings.poll_interval, settings.lock_limit - waited));
    }
}

} // namespace

ScanResult scan(machine::Machine& machine, const ks::Tuner& tuner, const ScanSettings& settings) {
    ScanResult result;
    set_mode(tuner, settings.mode);

    for (unsigned number = settings.first_channel; number <= settings.last_channel; ++number)
        result.channels.push_back(tune_channel(machine, tuner, settings, number, result));
    return result;
}

ChannelResult tune_channel(machine::Machine& machine, const ks::Tuner& tuner,
                           const ScanSettings& settings, unsigned number, ScanResult& result) {
    std::optional<std::uint32_t> frequency = card::channel_frequency(number);
    if (!frequency)
        throw std::runtime_error("no channel " + std::to_string(number) + " in the plan");
    ChannelResult channel;
    channel.channel = number;
    channel.frequency = *frequency;
    set_frequency(tuner, channel.frequency);
    if (settings.mode == KSPROPERTY_TUNER_MODE_ATSC)
        wait_for_signal(machine, tuner, settings, channel, result);
    else
        read_once(machine, tuner, settling_time(tuner, settings.mode), channel, result);
    result.pll_locks += channel.pll_locked ? 1 : 0;
    result.signals += channel.signal ? 1 : 0;
    result.slowest_signal = std::max(result.slowest_signal, channel.time_to_signal);
    return channel;
}

} // namespace bench
