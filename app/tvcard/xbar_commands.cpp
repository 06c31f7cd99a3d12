// tvcard xbar, route and graph: the crossbar as an application sees it, the
// routes it sets, and the joined graph for Graphviz.
#include "app/ksclient/graph.h"
#include "app/ksclient/status_text.h"
#include "app/tvcard/cli_error.h"
#include "app/tvcard/graph_dot.h"
#include "app/tvcard/session.h"
#include "app/tvcard/xbar_pins.h"
#include "card/audio_switch.h"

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

nlohmann::json set_route(const ks::Filter& crossbar, const XbarState& state, ULONG input,
                         ULONG output) {
    KSPROPERTY_CROSSBAR_ROUTE_S request{};
    request.IndexInputPin = input;
    request.IndexOutputPin = output;
    auto reply = crossbar.set(PROPSETID_VIDCAP_CROSSBAR, KSPROPERTY_CROSSBAR_ROUTE, request);
    if (!reply.ok())
        throw CommandError("the crossbar driver refused to route " + input_label(state, input) +
                           " to output " + std::to_string(output) + ": " +
                           ks::status_text(reply.status));
    return {{"IndexInputPin", input == kNoInput ? -1 : static_cast<long long>(input)},
            {"IndexOutputPin", output},
            {"status", ks::status_name(reply.status)}};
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

} // namespace

Output Session::xbar() {
    XbarState state = read_xbar(crossbar_filter());
    Output out;
    out.json = xbar_json(state);
    out.json["command"] = "xbar";
    out.text = xbar_text(state);
    return out;
}

Output Session::route(const RouteCommand& command) {
    ks::Filter crossbar = crossbar_filter();
    XbarState state = read_xbar(crossbar);
    nlohmann::json sets = nlohmann::json::array();
    if (command.video) {
        ULONG output = pin_of_type(state, false, KS_PhysConn_Video_VideoDecoder);
        sets.push_back(set_route(crossbar, state,
                                 pin_of_type(state, true, wanted_type(*command.video)), output));
    }
    if (command.audio) {
        ULONG output = pin_of_type(state, false, KS_PhysConn_Audio_AudioDecoder);
        ULONG input = *command.audio == AudioChoice::Mute
                          ? kNoInput
                          : pin_of_type(state, true, wanted_type(*command.audio));
        sets.push_back(set_route(crossbar, state, input, output));
    }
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
    return out;
}

Output Session::graph(const GraphCommand& command) {
    std::vector<ks::FilterDescription> filters;
    for (const ks::Filter& filter : ks::all_filters())
        filters.push_back(filter.description());
    ks::Graph graph = ks::join_by_medium(filters);
    std::string dot = graph_dot(filters, graph);
    {
        std::ofstream file(command.dot_file, std::ios::binary);
        file << dot;
        if (!file.flush())
            throw CommandError("cannot write the graph to " + command.dot_file,
                               "Name a file in a folder you can write to.");
    }
    Output out;
    out.json = {{"command", "graph"},
                {"file", command.dot_file},
                {"filters", filters.size()},
                {"connections", graph.connections.size()},
                {"unmatched", graph.unmatched.size()}};
    out.text = "Wrote the graph of " + std::to_string(filters.size()) + " filters, " +
               std::to_string(graph.connections.size()) + " joined pin pairs and " +
               std::to_string(graph.unmatched.size()) + " pins without a partner to " +
               command.dot_file + " (Graphviz: dot -Tsvg " + command.dot_file + ").\n";
    return out;
}

} // namespace tvcard
