// The filters joined by medium as a Graphviz graph: each filter a node with
// its pins as ports, each joined pair an edge labelled with the medium, and
// each pin without a partner ending in a dashed edge to an open end.
#pragma once

#include "app/ksclient/graph.h"

#include <string>
#include <vector>

namespace tvcard {

// What the graph shows beyond the joins: each pin's name (per filter, per
// pin; "" for none) and the routes a filter makes inside itself, from an
// input pin to an output pin (the crossbar's current routes).
struct GraphDetails {
    std::vector<std::vector<std::string>> pin_names;
    struct Route {
        std::size_t filter = 0;
        std::size_t from_pin = 0; // indexes into the filter's pins
        std::size_t to_pin = 0;
    };
    std::vector<Route> routes;
};

// A pin without a partner ends at an open end labelled with its medium.
std::string graph_dot(const std::vector<ks::FilterDescription>& filters, const ks::Graph& graph,
                      const GraphDetails& details = {});

} // namespace tvcard
