#include "tests/load/tuner_asks.h"

namespace loadtest {

void tune(Client& client, ULONG hz) {
    KSPROPERTY_TUNER_FREQUENCY_S value{};
    value.Frequency = hz;
    client.set<KSPROPERTY_TUNER_FREQUENCY_S>(
        KSPROPERTY_TUNER_FREQUENCY, value, "set frequency " + std::to_string(hz),
        [hz](SentRequest& sent, const KSPROPERTY_TUNER_FREQUENCY_S&, Outcome& outcome) {
            // The crossbar's use of the bus can make all of a transfer's
            // attempts fail: the request then fails and changes nothing.
            if (sent.reply.status != STATUS_UNSUCCESSFUL)
                expect_status(sent, STATUS_SUCCESS, outcome);
            sent.access = write_of("frequency", sent.reply.status == STATUS_SUCCESS, hz);
        });
}

void switch_mode(Client& client, ULONG mode) {
    KSPROPERTY_TUNER_MODE_S value{};
    value.Mode = mode;
    client.set<KSPROPERTY_TUNER_MODE_S>(
        KSPROPERTY_TUNER_MODE, value, "set mode " + hex(mode),
        [mode](SentRequest& sent, const KSPROPERTY_TUNER_MODE_S&, Outcome& outcome) {
            expect_status(sent, STATUS_SUCCESS, outcome);
            sent.access = write_of("mode", true, mode);
        });
}

void page_out(Client& client) {
    client.command(SRB_PAGING_OUT_DRIVER, "paging out", [](SentRequest& sent, Outcome& outcome) {
        expect_status(sent, STATUS_SUCCESS, outcome);
    });
}

void ask_frequency(Client& client) {
    client.get<KSPROPERTY_TUNER_FREQUENCY_S>(
        KSPROPERTY_TUNER_FREQUENCY, {}, "get frequency",
        [](SentRequest& sent, const KSPROPERTY_TUNER_FREQUENCY_S& answer, Outcome& outcome) {
            expect_status(sent, STATUS_SUCCESS, outcome);
            sent.access = read_of("frequency", answer.Frequency);
        });
}

void ask_status(Client& client) {
    client.get<KSPROPERTY_TUNER_STATUS_S>(
        KSPROPERTY_TUNER_STATUS, {}, "get status",
        [](SentRequest& sent, const KSPROPERTY_TUNER_STATUS_S& answer, Outcome& outcome) {
            expect_status(sent, STATUS_SUCCESS, outcome);
            sent.access = read_of("frequency", answer.CurrentFrequency);
            if (answer.SignalStrength == 100)
                ++outcome.locked;
            else if (answer.SignalStrength != 0)
                outcome.problems.push_back(describe(sent) + " answered SignalStrength " +
                                           std::to_string(answer.SignalStrength));
        });
}

void ask_mode(Client& client) {
    client.get<KSPROPERTY_TUNER_MODE_S>(
        KSPROPERTY_TUNER_MODE, {}, "get mode",
        [](SentRequest& sent, const KSPROPERTY_TUNER_MODE_S& answer, Outcome& outcome) {
            expect_status(sent, STATUS_SUCCESS, outcome);
            sent.access = read_of("mode", answer.Mode);
        });
}

void ask_caps(Client& client) {
    client.get<KSPROPERTY_TUNER_CAPS_S>(
        KSPROPERTY_TUNER_CAPS, {}, "get caps",
        [](SentRequest& sent, const KSPROPERTY_TUNER_CAPS_S& answer, Outcome& outcome) {
            expect_status(sent, STATUS_SUCCESS, outcome);
            if (answer.ModesSupported != (KSPROPERTY_TUNER_MODE_TV | KSPROPERTY_TUNER_MODE_ATSC))
                outcome.problems.push_back(describe(sent) + " answered ModesSupported " +
                                           hex(answer.ModesSupported));
        });
}

void ask_mode_caps(Client& client) {
    KSPROPERTY_TUNER_MODE_CAPS_S request{};
    request.Mode = KSPROPERTY_TUNER_MODE_TV;
    client.get<KSPROPERTY_TUNER_MODE_CAPS_S>(
        KSPROPERTY_TUNER_MODE_CAPS, request, "get mode caps",
        [](SentRequest& sent, const KSPROPERTY_TUNER_MODE_CAPS_S& answer, Outcome& outcome) {
            expect_status(sent, STATUS_SUCCESS, outcome);
            if (answer.MinFrequency == 0 || answer.MinFrequency >= answer.MaxFrequency)
                outcome.problems.push_back(describe(sent) + " answered the range " +
                                           std::to_string(answer.MinFrequency) + " to " +
                                           std::to_string(answer.MaxFrequency));
        });
}

void ask_input(Client& client) {
    client.get<KSPROPERTY_TUNER_INPUT_S>(
        KSPROPERTY_TUNER_INPUT, {}, "get input",
        [](SentRequest& sent, const KSPROPERTY_TUNER_INPUT_S& answer, Outcome& outcome) {
            expect_status(sent, STATUS_SUCCESS, outcome);
            if (answer.InputIndex != 0) // the card's antenna input; nobody changes it
                outcome.problems.push_back(describe(sent) + " answered input " +
                                           std::to_string(answer.InputIndex));
        });
}

} // namespace loadtest
