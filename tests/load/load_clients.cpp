#include "tests/load/load_clients.h"

#include "tests/load/crossbar_asks.h"
#include "tests/load/load_client.h"
#include "tests/load/tuner_asks.h"

#include <functional>
#include <memory>
#include <random>

namespace loadtest {

namespace {

void sleep_for(hk::VirtualTime duration) {
    LoadMachine::sleep_for(duration);
}

// Sleeps until one of the next few 50 ms marks of the clock: threads often
// wake at the same moment, and their bursts meet in the queues.
void pause(std::mt19937& random) {
    constexpr hk::VirtualTime kMark = 50 * hk::kMillisecond;
    const hk::VirtualTime marks = std::uniform_int_distribution<hk::VirtualTime>(1, 12)(random);
    sleep_for((hk::now() / kMark + marks) * kMark - hk::now());
}

void tuner_bursts(Client& client, const LoadPlan& plan) {
    // get frequency, status, mode, caps, mode caps, input; set frequency; paging out
    std::discrete_distribution<int> kind(
        {25, 25, 15, 5, 5, 5, plan.burst_tunes ? 10.0 : 0.0, plan.paging_out ? 2.0 : 0.0});
    std::uniform_int_distribution<int> size(1, 4);
    std::uniform_int_distribution<std::size_t> channel(0, 5);
    std::mt19937& random = client.random();
    while (hk::now() < plan.duration) {
        for (int n = size(random); n > 0; --n) {
            switch (kind(random)) {
            case 0:
                ask_frequency(client);
                break;
            case 1:
                ask_status(client);
                break;
            case 2:
                ask_mode(client);
                break;
            case 3:
                ask_caps(client);
                break;
            case 4:
                ask_mode_caps(client);
                break;
            case 5:
                ask_input(client);
                break;
            case 6: {
                std::size_t c = channel(random);
                tune(client, c < 4 ? kDigitalChannels[c] : kAnalogChannels[c - 4]);
                break;
            }
            default:
                page_out(client);
            }
        }
        client.send_burst();
        pause(random);
    }
}

void crossbar_bursts(Client& client, const LoadPlan& plan) {
    // route video, route audio, get route, can route, caps, pin info
    std::discrete_distribution<int> kind({15, 10, 35, 20, 10, 10});
    std::uniform_int_distribution<int> size(1, 4);
    std::uniform_int_distribution<ULONG> video(0, 2);
    std::uniform_int_distribution<int> audio(0, 2);
    std::uniform_int_distribution<int> any_input(-1, 4);
    std::uniform_int_distribution<ULONG> output(0, 1);
    std::uniform_int_distribution<int> coin(0, 1);
    std::uniform_int_distribution<ULONG> input_pin(0, kInputCount - 1);
    std::uniform_int_distribution<ULONG> output_pin(0, kOutputCount - 1);
    std::mt19937& random = client.random();
    while (hk::now() < plan.duration) {
        for (int n = size(random); n > 0; --n) {
            switch (kind(random)) {
            case 0:
                route(client, video(random), kVideoOutput);
                break;
            case 1: {
                const ULONG audio_inputs[] = {3, 4, kNoInput};
                route(client, audio_inputs[audio(random)], kAudioOutput);
                break;
            }
            case 2:
                ask_route(client, output(random));
                break;
            case 3:
                ask_can_route(client, static_cast<ULONG>(any_input(random)), output(random));
                break;
            case 4:
                ask_crossbar_caps(client);
                break;
            default:
                if (coin(random) == 0)
                    ask_pin_info(client, KSPIN_DATAFLOW_IN, input_pin(random));
                else
                    ask_pin_info(client, KSPIN_DATAFLOW_OUT, output_pin(random));
            }
        }
        client.send_burst();
        pause(random);
    }
}

void channel_changes(Client& client, const LoadPlan& plan) {
    for (std::size_t next = 0;; ++next) {
        sleep_for(plan.channel_change_every);
        if (hk::now() >= plan.duration)
            return;
        tune(client, kDigitalChannels[next % 4]);
        client.send_burst();
    }
}

void mode_switches(Client& client, const LoadPlan& plan, ULONG first_mode) {
    ULONG mode = first_mode;
    for (;;) {
        sleep_for(plan.mode_switch_every);
        if (hk::now() >= plan.duration)
            return;
        mode = mode == KSPROPERTY_TUNER_MODE_TV ? KSPROPERTY_TUNER_MODE_ATSC
                                                : KSPROPERTY_TUNER_MODE_TV;
        switch_mode(client, mode);
        client.send_burst();
    }
}

// One request on the test's own thread, for the state a device starts in.
template <class S>
S read_now(sc::Adapter& adapter, const GUID& set, ULONG id, const S& request = S{}) {
    PendingRequest pending = PendingRequest::get(adapter, set, id, request);
    pending.wait();
    return pending.answer<S>();
}

void read_initial_state(LoadMachine& machine, LoadResult& result) {
    result.initial_frequency = read_now<KSPROPERTY_TUNER_FREQUENCY_S>(
                                   machine.tuner(), PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY)
                                   .Frequency;
    result.initial_mode =
        read_now<KSPROPERTY_TUNER_MODE_S>(machine.tuner(), PROPSETID_TUNER, KSPROPERTY_TUNER_MODE)
            .Mode;
    if (!machine.has_crossbar())
        return;
    for (ULONG output : {kVideoOutput, kAudioOutput}) {
        KSPROPERTY_CROSSBAR_ROUTE_S request{};
        request.IndexOutputPin = output;
        auto answer = read_now(machine.crossbar(), PROPSETID_VIDCAP_CROSSBAR,
                               KSPROPERTY_CROSSBAR_ROUTE, request);
        (output == kVideoOutput ? result.initial_video_route : result.initial_audio_route) =
            static_cast<LONG>(answer.IndexInputPin);
    }
}

} // namespace

LoadResult run_load(LoadMachine& machine, const LoadPlan& plan) {
    LoadResult result;
    read_initial_state(machine, result);

    Ledger ledger;
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<std::function<void(Client&)>> bodies;
    auto add = [&](std::string name, std::string device, sc::Adapter& adapter, const GUID& set,
                   std::function<void(Client&)> body) {
        clients.push_back(
            std::make_unique<Client>(std::move(name), std::move(device), adapter, ledger, set));
        clients.back()->seed(static_cast<unsigned>(clients.size()));
        bodies.push_back(std::move(body));
    };
    for (int i = 0; i < plan.tuner_clients; ++i)
        add("tuner-client-" + std::to_string(i), "tuner", machine.tuner(), PROPSETID_TUNER,
            [&plan](Client& c) { tuner_bursts(c, plan); });
    for (int i = 0; machine.has_crossbar() && i < plan.crossbar_clients; ++i)
        add("crossbar-client-" + std::to_string(i), "crossbar", machine.crossbar(),
            PROPSETID_VIDCAP_CROSSBAR, [&plan](Client& c) { crossbar_bursts(c, plan); });
    if (plan.channel_change_every > 0)
        add("channel-changer", "tuner", machine.tuner(), PROPSETID_TUNER,
            [&plan](Client& c) { channel_changes(c, plan); });
    if (plan.mode_switch_every > 0) {
        const auto first = static_cast<ULONG>(result.initial_mode);
        add("mode-switcher", "tuner", machine.tuner(), PROPSETID_TUNER,
            [&plan, first](Client& c) { mode_switches(c, plan, first); });
    }

    {
        std::vector<std::unique_ptr<hk::SimThread>> threads;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            Client* client = clients[i].get();
            std::function<void(Client&)>* body = &bodies[i];
            threads.push_back(std::make_unique<hk::SimThread>(
                client->name(), [client, body] { (*body)(*client); }));
        }
        for (auto& thread : threads)
            thread->join();
    }

    for (auto& client : clients) {
        Outcome outcome = client->take();
        result.answer_problems.insert(result.answer_problems.end(), outcome.problems.begin(),
                                      outcome.problems.end());
        result.locked_status_answers += outcome.locked;
    }
    result.requests = ledger.all();
    return result;
}

} // namespace loadtest
