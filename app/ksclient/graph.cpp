#include "app/ksclient/graph.h"

#include <algorithm>

namespace ks {

namespace {

bool joins(const Pin& output, const Pin& input) {
    return output.direction == PinDirection::Output && input.direction == PinDirection::Input &&
           !carries_no_medium(output.medium) && same_medium(output.medium, input.medium);
}

void connect_output(const std::vector<FilterDescription>& filters, PinRef from, Graph& graph) {
    const Pin& output = filters[from.filter].pins[from.pin];
    for (std::size_t f = 0; f < filters.size(); ++f) {
        if (f == from.filter)
            continue;
        for (const Pin& input : filters[f].pins)
            if (joins(output, input))
                graph.connections.push_back({from, PinRef{f, input.index}, output.medium});
    }
}

bool connected(const Graph& graph, PinRef pin) {
    return std::any_of(graph.connections.begin(), graph.connections.end(),
                       [&](const Connection& c) { return c.from == pin || c.to == pin; });
}

} // namespace

Graph join_by_medium(const std::vector<FilterDescription>& filters) {
    Graph graph;
    for (std::size_t f = 0; f < filters.size(); ++f)
        for (ULONG p = 0; p < filters[f].pins.size(); ++p)
            if (filters[f].pins[p].direction == PinDirection::Output)
                connect_output(filters, PinRef{f, p}, graph);
    for (std::size_t f = 0; f < filters.size(); ++f)
        for (ULONG p = 0; p < filters[f].pins.size(); ++p)
            if (!connected(graph, PinRef{f, p}))
                graph.unmatched.push_back(PinRef{f, p});
    return graph;
}

} // namespace ks
