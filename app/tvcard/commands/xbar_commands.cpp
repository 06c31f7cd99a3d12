// tvcard xbar, route and graph: the crossbar as an application sees it (its
// pins also as a CSV table), the routes it sets, and the joined graph for
// Graphviz, or drawn by it.
#include "platform/kernel/files/replace_file.h"
#include "app/ksclient/graph.h"
#include "app/ksclient/guid_text.h"
#include "app/ksclient/status_text.h"
#include "app/tvcard/cli_error.h"
#include "app/tvcard/output/csv_table.h"
#include "app/tvcard/pictures/graph_dot.h"
#include "app/tvcard/commands/bus_activity.h"
#include "app/tvcard/commands/pin_names.h"
#include "app/tvcard/commands/session.h"
#include "app/tvcard/pictures/svg_graphviz.h"
#include "app/tvcard/pictures/svg_writer.h"
#include "app/tvcard/commands/xbar_pins.h"
#include "app/tvcard/commands/audio_remark.h"
#include "card/chips/audio_switch.h"

#include <fstream>

namespace tvcard {

namespace {

ULONG wanted_type(VideoChoice video) {
    switch (video) {
    case VideoChoice::SVideo:
        return KS_PhysConn_Video_SVideo;
    case VideoChoice::Tuner:
        return KS_PhysConn_Video_Tuner;
    case VideoChoice::Composite:
        return KS_PhysConn_Video_Composite;
    }
    return 0;
}

ULONG wanted_type(AudioChoice audio) {
    return audio == AudioChoice::Line ? KS_PhysConn_Audio_Line : KS_PhysConn_Audio_Tuner;
}

// The pin of `type` on the side it is found: the crossbar's own pin
// information says which index carries which connector.
ULONG pin_of_type(const XbarState& state, bool input, ULONG type) {
    for (const XbarPin& pin : state.pins)
        if (pin.input == input && pin.info.record.PinType == type)
            return pin.index;
    throw CommandError("the crossbar has no " + std::string(input ? "input" : "output") +
                       " pin of type " + pin_type_name(type));
}

// `answers` set (--unchecked): a refusal is written there instead of thrown.
nlohmann::json set_route(const ks::Filter& crossbar, const XbarState& state, ULONG input,
                         ULONG output, std::string* answers = nullptr) {
    KSPROPERTY_CROSSBAR_ROUTE_S request{};
    request.IndexInputPin = input;
    request.IndexOutputPin = output;
    auto reply = crossbar.set(PROPSETID_VIDCAP_CROSSBAR, KSPROPERTY_CROSSBAR_ROUTE, request);
    if (answers != nullptr)
        *answers +=
            "The crossbar driver answered KSPROPERTY_CROSSBAR_ROUTE " + input_label(state, input) +
            " to output " + std::to_string(output) + " with " + ks::status_text(reply.status) +
            (reply.record.CanRoute ? ", CanRoute 1" : ", CanRoute 0 (it changed nothing)") + ".\n";
    else if (!reply.ok())
        throw CommandError("the crossbar driver refused to route " + input_label(state, input) +
                           " to output " + std::to_string(output) + ": " +
                           ks::status_text(reply.status));
    return {{"IndexInputPin", input == kNoInput ? -1 : static_cast<long long>(input)},
            {"IndexOutputPin", output},
            {"status", ks::status_name(reply.status)},
            {"CanRoute", reply.record.CanRoute}};
}

std::string video_source_text(ULONG source) {
    switch (source) {
    case 1:
        return "S-Video";
    case 2:
        return "tuner video";
    case 3:
        return "composite video";
    default:
        return "no video input selected yet";
    }
}

// One row a pin; an output's row says which input is routed to it (-1 for
// nothing) and an input's which outputs it can be routed to.
std::string xbar_csv(const XbarState& state) {
    CsvTable table({"direction", "index", "pin_type", "type_name", "related_pin", "medium_set",
                    "medium_id", "medium_flags", "routed_from", "can_route_to"});
    for (const XbarPin& pin : state.pins) {
        const auto& r = pin.info.record;
        std::string routed, can;
        if (!pin.input) {
            for (const XbarRoute& route : state.routes)
                if (route.output == pin.index)
                    routed = route.reply.record.IndexInputPin == kNoInput
                                 ? "-1"
                                 : std::to_string(route.reply.record.IndexInputPin);
        } else if (pin.index + 1 < state.can_route.size()) {
            const auto& answers = state.can_route[pin.index + 1];
            for (std::size_t output = 0; output < answers.size(); ++output)
                if (answers[output].record.CanRoute)
                    can += (can.empty() ? "" : " ") + std::to_string(output);
        }
        table.add_row({pin.input ? "input" : "output", std::to_string(pin.index),
                       std::to_string(r.PinType), pin_type_name(r.PinType),
                       std::to_string(r.RelatedPinIndex), ks::guid_text(r.Medium.Set),
                       std::to_string(r.Medium.Id), std::to_string(r.Medium.Flags), routed, can});
    }
    return table.text();
}

void write_text_file(const std::string& path, const std::string& text, const char* what) {
    if (auto failed = hostfiles::write_output_file(path, text))
        throw CommandError(std::string("cannot write the ") + what + " to " + path + ": " +
                               failed->reason,
                           "Name a file in a folder you can write to.");
}

std::string graph_svg(const std::string& dot) {
    try {
        return dot_to_svg(dot);
    } catch (const GraphvizError& error) {
        if (error.missing())
            throw CommandError("cannot draw the graph: " + std::string(error.what()),
                               "Install Graphviz (the Debian package graphviz: sudo apt-get "
                               "install graphviz), or write the DOT file with graph --dot FILE.");
        throw CommandError("cannot draw the graph: " + std::string(error.what()));
    }
}

// Pin names, and the crossbar's routes as they stand: input pin to output
// pin inside the crossbar (outputs follow the inputs in its pin list).
GraphDetails graph_details(const std::vector<ks::Filter>& filters) {
    GraphDetails details;
    details.pin_names = pin_names(filters);
    for (std::size_t f = 0; f < filters.size(); ++f) {
        if (!ks::same_guid(filters[f].description().category, KSCATEGORY_CROSSBAR))
            continue;
        XbarState state;
        try {
            state = read_xbar(filters[f]);
        } catch (const CliError&) {
            continue;
        }
        for (const XbarRoute& r : state.routes)
            if (r.reply.ok() && r.reply.record.IndexInputPin != kNoInput)
                details.routes.push_back(
                    {f, r.reply.record.IndexInputPin, state.inputs + r.output});
    }
    return details;
}

} // namespace

Output Session::xbar() {
    XbarState state = read_xbar(crossbar_filter());
    Output out;
    out.json = xbar_json(state);
    out.json["command"] = "xbar";
    out.text = xbar_text(state);
    out.csv = xbar_csv(state);
    add_silent_audio_remark(machine_, state, out);
    return out;
}

Output Session::route(const RouteCommand& command) {
    ks::Filter crossbar = crossbar_filter();
    XbarState state = read_xbar(crossbar);
    nlohmann::json sets = nlohmann::json::array();
    const std::uint64_t mark = activity_mark(machine_.card().trace());
    std::string answers;
    std::string* unchecked = command.unchecked ? &answers : nullptr;
    if (command.video || command.raw_video) {
        ULONG output = pin_of_type(state, false, KS_PhysConn_Video_VideoDecoder);
        ULONG input = command.raw_video ? static_cast<ULONG>(*command.raw_video)
                                        : pin_of_type(state, true, wanted_type(*command.video));
        sets.push_back(set_route(crossbar, state, input, output, unchecked));
    }
    if (command.audio || command.raw_audio) {
        ULONG output = pin_of_type(state, false, KS_PhysConn_Audio_AudioDecoder);
        ULONG input = command.raw_audio ? static_cast<ULONG>(*command.raw_audio)
                      : *command.audio == AudioChoice::Mute
                          ? kNoInput
                          : pin_of_type(state, true, wanted_type(*command.audio));
        sets.push_back(set_route(crossbar, state, input, output, unchecked));
    }
    const auto events = bus_activity_since(machine_.card().trace(), mark);
    XbarState now = read_xbar(crossbar);
    ULONG video = machine_.card().video_source();
    card::AudioOutput audio = card::card_audio_output(machine_.card());

    Output out;
    nlohmann::json routes = xbar_json(now)["routes"];
    out.json = {{"command", "route"},
                {"set", sets},
                {"routes", routes},
                {"card",
                 {{"video_source", video},
                  {"video", video_source_text(video)},
                  {"audio", card::describe(audio)},
                  {"audio_muted", audio.muted}}}};
    for (const XbarRoute& r : now.routes)
        out.text += "Output " + std::to_string(r.output) + " <- " +
                    input_label(now, r.reply.record.IndexInputPin) + "\n";
    out.text += "The card now outputs " + video_source_text(video) + " (capture input " +
                std::to_string(video) + ") and " + card::describe(audio) + ".\n";
    add_silent_audio_remark(machine_, now, out);
    if (command.unchecked) {
        out.json["unchecked"] = true;
        out.json["bus"] = bus_activity_json(events);
        out.text = answers + out.text + bus_activity_text(events);
    }
    return out;
}

Output Session::graph(const GraphCommand& command) {
    std::vector<ks::FilterDescription> filters;
    const std::vector<ks::Filter> found = ks::all_filters();
    for (const ks::Filter& filter : found)
        filters.push_back(filter.description());
    ks::Graph graph = ks::join_by_medium(filters);
    std::string dot = graph_dot(filters, graph, graph_details(found));
    // Drawn first: a missing Graphviz leaves no half-done set of files.
    std::string svg = command.svg_file.empty() ? std::string() : graph_svg(dot);
    if (!command.dot_file.empty())
        write_text_file(command.dot_file, dot, "graph");
    if (!command.svg_file.empty())
        write_text_file(command.svg_file, svg, "picture of the graph");
    Output out;
    out.json = {{"command", "graph"},
                {"filters", filters.size()},
                {"connections", graph.connections.size()},
                {"unmatched", graph.unmatched.size()}};
    if (!command.dot_file.empty())
        out.json["file"] = command.dot_file;
    if (!command.svg_file.empty())
        out.json["svg"] = command.svg_file;
    const std::string what = "the graph of " + std::to_string(filters.size()) + " filters, " +
                             std::to_string(graph.connections.size()) + " joined pin pairs and " +
                             std::to_string(graph.unmatched.size()) + " pins without a partner";
    if (!command.dot_file.empty())
        out.text = "Wrote " + what + " to " + command.dot_file + " (Graphviz: dot -Tsvg " +
                   command.dot_file + ").\n";
    if (!command.svg_file.empty())
        out.text += (command.dot_file.empty() ? "Drew " + what : std::string("Drew it")) +
                    " with Graphviz to " + command.svg_file + ".\n";
    return out;
}

} // namespace tvcard
