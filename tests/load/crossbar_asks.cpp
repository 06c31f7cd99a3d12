#include "tests/load/crossbar_asks.h"

namespace loadtest {

namespace {

// What the crossbar may route: the three video inputs to the video decoder,
// the two audio inputs (or none) to the audio decoder.
bool routable(ULONG input, ULONG output) {
    if (output == kVideoOutput)
        return input <= 2;
    if (output == kAudioOutput)
        return input == 3 || input == 4 || input == kNoInput;
    return false;
}

} // namespace

void route(Client& client, ULONG input, ULONG output) {
    KSPROPERTY_CROSSBAR_ROUTE_S value{};
    value.IndexInputPin = input;
    value.IndexOutputPin = output;
    client.set<KSPROPERTY_CROSSBAR_ROUTE_S>(
        KSPROPERTY_CROSSBAR_ROUTE, value,
        "set route " + std::to_string(static_cast<LONG>(input)) + " to " + std::to_string(output),
        [input, output](SentRequest& sent, const KSPROPERTY_CROSSBAR_ROUTE_S& answer,
                        Outcome& outcome) {
            expect_status(sent, STATUS_SUCCESS, outcome);
            if (answer.CanRoute != 1)
                outcome.problems.push_back(describe(sent) + " was not routed");
            sent.access = write_of(output == kVideoOutput ? "video route" : "audio route",
                                   answer.CanRoute == 1, static_cast<LONG>(input));
        });
}

void ask_route(Client& client, ULONG output) {
    KSPROPERTY_CROSSBAR_ROUTE_S request{};
    request.IndexOutputPin = output;
    client.get<KSPROPERTY_CROSSBAR_ROUTE_S>(
        KSPROPERTY_CROSSBAR_ROUTE, request, "get route of " + std::to_string(output),
        [output](SentRequest& sent, const KSPROPERTY_CROSSBAR_ROUTE_S& answer, Outcome& outcome) {
            expect_status(sent, STATUS_SUCCESS, outcome);
            if (answer.IndexOutputPin != output || !routable(answer.IndexInputPin, output))
                outcome.problems.push_back(describe(sent) + " answered input " +
                                           std::to_string(answer.IndexInputPin) + " for output " +
                                           std::to_string(answer.IndexOutputPin));
            sent.access = read_of(output == kVideoOutput ? "video route" : "audio route",
                                  static_cast<LONG>(answer.IndexInputPin));
        });
}

void ask_can_route(Client& client, ULONG input, ULONG output) {
    KSPROPERTY_CROSSBAR_ROUTE_S request{};
    request.IndexInputPin = input;
    request.IndexOutputPin = output;
    client.get<KSPROPERTY_CROSSBAR_ROUTE_S>(
        KSPROPERTY_CROSSBAR_CAN_ROUTE, request,
        "can route " + std::to_string(static_cast<LONG>(input)) + " to " + std::to_string(output),
        [input, output](SentRequest& sent, const KSPROPERTY_CROSSBAR_ROUTE_S& answer,
                        Outcome& outcome) {
            expect_status(sent, STATUS_SUCCESS, outcome);
            const ULONG expected = routable(input, output) ? 1 : 0;
            if (answer.IndexInputPin != input || answer.IndexOutputPin != output ||
                answer.CanRoute != expected)
                outcome.problems.push_back(describe(sent) + " answered CanRoute " +
                                           std::to_string(answer.CanRoute) + " for " +
                                           std::to_string(answer.IndexInputPin) + " to " +
                                           std::to_string(answer.IndexOutputPin));
        });
}

void ask_crossbar_caps(Client& client) {
    client.get<KSPROPERTY_CROSSBAR_CAPS_S>(
        KSPROPERTY_CROSSBAR_CAPS, {}, "get crossbar caps",
        [](SentRequest& sent, const KSPROPERTY_CROSSBAR_CAPS_S& answer, Outcome& outcome) {
            expect_status(sent, STATUS_SUCCESS, outcome);
            if (answer.NumberOfInputs != kInputCount || answer.NumberOfOutputs != kOutputCount)
                outcome.problems.push_back(describe(sent) + " answered " +
                                           std::to_string(answer.NumberOfInputs) + " inputs, " +
                                           std::to_string(answer.NumberOfOutputs) + " outputs");
        });
}

void ask_pin_info(Client& client, ULONG direction, ULONG index) {
    KSPROPERTY_CROSSBAR_PININFO_S request{};
    request.Direction = static_cast<KSPIN_DATAFLOW>(direction);
    request.Index = index;
    client.get<KSPROPERTY_CROSSBAR_PININFO_S>(
        KSPROPERTY_CROSSBAR_PININFO, request,
        "pin info " + std::to_string(direction) + "/" + std::to_string(index),
        [direction, index](SentRequest& sent, const KSPROPERTY_CROSSBAR_PININFO_S& answer,
                           Outcome& outcome) {
            expect_status(sent, STATUS_SUCCESS, outcome);
            if (static_cast<ULONG>(answer.Direction) != direction || answer.Index != index ||
                answer.PinType == 0)
                outcome.problems.push_back(describe(sent) + " answered pin " +
                                           std::to_string(answer.Index) + " of type " +
                                           std::to_string(answer.PinType));
        });
}

} // namespace loadtest
