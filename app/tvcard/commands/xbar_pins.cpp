#include "app/tvcard/commands/xbar_pins.h"

#include "app/ksclient/status_text.h"
#include "app/tvcard/cli_error.h"
#include "app/tvcard/output/records.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace tvcard {

namespace {

template <class S>
void require_pin_answer(const ks::PropertyReply<S>& reply, const std::string& what) {
    if (!reply.ok())
        throw CommandError("the crossbar driver refused " + what + ": " +
                           ks::status_text(reply.status));
}

std::string hex_value(ULONG value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

std::string signed_index(ULONG index) {
    return index == kNoInput ? "-1" : std::to_string(index);
}

const XbarPin* input_pin(const XbarState& state, ULONG index) {
    for (const XbarPin& pin : state.pins)
        if (pin.input && pin.index == index)
            return &pin;
    return nullptr;
}

void read_pins(const ks::Filter& crossbar, XbarState& state) {
    for (int direction = 0; direction < 2; ++direction) {
        bool input = direction == 0;
        ULONG count = input ? state.inputs : state.outputs;
        for (ULONG index = 0; index < count; ++index) {
            KSPROPERTY_CROSSBAR_PININFO_S request{};
            request.Direction = input ? KSPIN_DATAFLOW_IN : KSPIN_DATAFLOW_OUT;
            request.Index = index;
            XbarPin pin{
                crossbar.get(PROPSETID_VIDCAP_CROSSBAR, KSPROPERTY_CROSSBAR_PININFO, request),
                input, index};
            require_pin_answer(pin.info, "KSPROPERTY_CROSSBAR_PININFO");
            state.pins.push_back(pin);
        }
    }
}

void read_routes(const ks::Filter& crossbar, XbarState& state) {
    for (ULONG output = 0; output < state.outputs; ++output) {
        KSPROPERTY_CROSSBAR_ROUTE_S request{};
        request.IndexOutputPin = output;
        XbarRoute route{
            output, crossbar.get(PROPSETID_VIDCAP_CROSSBAR, KSPROPERTY_CROSSBAR_ROUTE, request)};
        require_pin_answer(route.reply, "KSPROPERTY_CROSSBAR_ROUTE");
        state.routes.push_back(route);
    }
    for (ULONG row = 0; row <= state.inputs; ++row) {
        std::vector<ks::PropertyReply<KSPROPERTY_CROSSBAR_ROUTE_S>> answers;
        for (ULONG output = 0; output < state.outputs; ++output) {
            KSPROPERTY_CROSSBAR_ROUTE_S request{};
            request.IndexInputPin = row == 0 ? kNoInput : row - 1;
            request.IndexOutputPin = output;
            answers.push_back(
                crossbar.get(PROPSETID_VIDCAP_CROSSBAR, KSPROPERTY_CROSSBAR_CAN_ROUTE, request));
            require_pin_answer(answers.back(), "KSPROPERTY_CROSSBAR_CAN_ROUTE");
        }
        state.can_route.push_back(answers);
    }
}

std::string pin_line(const XbarPin& pin) {
    const auto& r = pin.info.record;
    char text[64];
    std::snprintf(text, sizeof text, "  %-6s %u  %-15s related %-2u medium ",
                  pin.input ? "input" : "output", static_cast<unsigned>(pin.index),
                  pin_type_name(r.PinType).c_str(), static_cast<unsigned>(r.RelatedPinIndex));
    return text + medium_text(r.Medium) + "\n";
}

} // namespace

ks::Filter crossbar_filter() {
    auto filters = ks::find_filters(KSCATEGORY_CROSSBAR);
    if (filters.empty())
        throw CommandError("no crossbar filter is registered (category KSCATEGORY_CROSSBAR)",
                           "The crossbar driver vandik did not load or did not start; run with "
                           "--debug-level 1 to see its messages.");
    return filters.front();
}

XbarState read_xbar(const ks::Filter& crossbar) {
    XbarState state;
    auto caps = crossbar.get<KSPROPERTY_CROSSBAR_CAPS_S>(PROPSETID_VIDCAP_CROSSBAR,
                                                         KSPROPERTY_CROSSBAR_CAPS);
    require_pin_answer(caps, "KSPROPERTY_CROSSBAR_CAPS");
    // The counts come from the driver: bound them so a wrong answer cannot
    // make this ask for millions of pins.
    constexpr ULONG kMostPins = 64;
    state.inputs = caps.record.NumberOfInputs < kMostPins ? caps.record.NumberOfInputs : kMostPins;
    state.outputs =
        caps.record.NumberOfOutputs < kMostPins ? caps.record.NumberOfOutputs : kMostPins;
    read_pins(crossbar, state);
    read_routes(crossbar, state);
    return state;
}

std::string pin_type_name(ULONG type) {
    switch (type) {
    case KS_PhysConn_Video_Tuner:
        return "tuner video";
    case KS_PhysConn_Video_Composite:
        return "composite video";
    case KS_PhysConn_Video_SVideo:
        return "S-Video";
    case KS_PhysConn_Video_VideoDecoder:
        return "video decoder";
    case KS_PhysConn_Audio_Tuner:
        return "tuner audio";
    case KS_PhysConn_Audio_Line:
        return "line audio";
    case KS_PhysConn_Audio_AudioDecoder:
        return "audio decoder";
    default:
        return "type " + hex_value(type);
    }
}

std::string input_label(const XbarState& state, ULONG input) {
    if (input == kNoInput)
        return "nothing (-1)";
    const XbarPin* pin = input_pin(state, input);
    return "input " + std::to_string(input) +
           (pin ? " (" + pin_type_name(pin->info.record.PinType) + ")" : " (no such pin)");
}

nlohmann::json xbar_json(const XbarState& state) {
    nlohmann::json pins = nlohmann::json::array();
    for (const XbarPin& pin : state.pins) {
        const auto& r = pin.info.record;
        pins.push_back({{"Direction", pin.input ? "input" : "output"},
                        {"Index", pin.index},
                        {"PinType", r.PinType},
                        {"PinTypeName", pin_type_name(r.PinType)},
                        {"RelatedPinIndex", r.RelatedPinIndex},
                        {"Medium", medium_json(r.Medium)}});
    }
    nlohmann::json routes = nlohmann::json::array();
    for (const XbarRoute& route : state.routes)
        routes.push_back(
            {{"IndexOutputPin", route.output},
             {"IndexInputPin", route.reply.record.IndexInputPin == kNoInput
                                   ? -1
                                   : static_cast<long long>(route.reply.record.IndexInputPin)}});
    nlohmann::json can = nlohmann::json::array();
    for (std::size_t row = 0; row < state.can_route.size(); ++row)
        for (std::size_t output = 0; output < state.can_route[row].size(); ++output)
            can.push_back({{"IndexInputPin", static_cast<long long>(row) - 1},
                           {"IndexOutputPin", output},
                           {"CanRoute", state.can_route[row][output].record.CanRoute != 0}});
    return {{"NumberOfInputs", state.inputs},
            {"NumberOfOutputs", state.outputs},
            {"pins", pins},
            {"routes", routes},
            {"can_route", can}};
}

std::string xbar_text(const XbarState& state) {
    std::string out =
        "Crossbar pins (KSPROPERTY_CROSSBAR_PININFO): " + std::to_string(state.inputs) +
        " inputs, " + std::to_string(state.outputs) + " outputs\n";
    for (const XbarPin& pin : state.pins)
        out += pin_line(pin);
    out += "\nRoutes (KSPROPERTY_CROSSBAR_ROUTE):\n";
    for (const XbarRoute& route : state.routes)
        out += "  output " + std::to_string(route.output) + " <- " +
               input_label(state, route.reply.record.IndexInputPin) + "\n";
    out += "\nCan route (KSPROPERTY_CROSSBAR_CAN_ROUTE), input against output:\n      ";
    for (ULONG output = 0; output < state.outputs; ++output)
        out += "  output " + std::to_string(output);
    out += "\n";
    for (std::size_t row = 0; row < state.can_route.size(); ++row) {
        char head[16];
        std::snprintf(head, sizeof head, "  %2s  ",
                      signed_index(row == 0 ? kNoInput : static_cast<ULONG>(row - 1)).c_str());
        out += head;
        for (const auto& answer : state.can_route[row])
            out += answer.record.CanRoute ? "  yes     " : "  no      ";
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        out += "\n";
    }
    return out;
}

} // namespace tvcard
