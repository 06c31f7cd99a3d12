// The filters joined by medium as a Graphviz graph: each filter a node with
// its pins as ports, each joined pair an edge labelled with the medium, and
// each pin without a partner ending in a dashed edge to an open end.
#pragma once

#include "app/ksclient/graph.h"

#include <string>
#include <vector>

namespace tvcard {

std::string graph_dot(const std::vector<ks::FilterDescription>& filters, const ks::Graph& graph);

} // namespace tvcard
