#include "app/tvcard/pictures/graph_dot.h"

#include "app/ksclient/guid_text.h"
#include "app/tvcard/output/records.h"

namespace tvcard {

namespace {

std::string node_id(std::size_t filter) {
    return "f" + std::to_string(filter);
}

std::string port(const std::vector<ks::FilterDescription>& filters, ks::PinRef ref) {
    return node_id(ref.filter) + ":p" + std::to_string(filters[ref.filter].pins[ref.pin].index);
}

// Record labels treat these as structure; the texts here are ours, but a
// device name could carry one.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '{' || c == '}' || c == '|' || c == '<' || c == '>' || c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

std::string filter_node(const ks::FilterDescription& filter, std::size_t index,
                        const GraphDetails& details) {
    std::string inputs, outputs;
    for (std::size_t p = 0; p < filter.pins.size(); ++p) {
        const ks::Pin& pin = filter.pins[p];
        std::string& side = pin.direction == ks::PinDirection::Input ? inputs : outputs;
        const std::string name =
            index < details.pin_names.size() && p < details.pin_names[index].size()
                ? details.pin_names[index][p]
                : std::string();
        side += (side.empty() ? "" : "|") + std::string("<p") + std::to_string(pin.index) +
                "> pin " + std::to_string(pin.index) + " " + ks::direction_name(pin.direction) +
                (name.empty() ? "" : "\\n" + escaped(name));
    }
    std::string name = filter.device.empty() ? "filter " + std::to_string(index) : filter.device;
    std::string title = escaped(name + " (" + filter.driver + ")") + "\\n" +
                        escaped(ks::category_name(filter.category));
    std::string label = "{" + (inputs.empty() ? "" : "{" + inputs + "}|") + title +
                        (outputs.empty() ? "" : "|{" + outputs + "}") + "}";
    return "  " + node_id(index) + " [shape=record, label=\"" + label + "\"];\n";
}

} // namespace

std::string graph_dot(const std::vector<ks::FilterDescription>& filters, const ks::Graph& graph,
                      const GraphDetails& details) {
    std::string out = "digraph filters {\n  rankdir=LR;\n";
    for (std::size_t i = 0; i < filters.size(); ++i)
        out += filter_node(filters[i], i, details);
    for (const GraphDetails::Route& r : details.routes) {
        if (r.filter >= filters.size() || r.from_pin >= filters[r.filter].pins.size() ||
            r.to_pin >= filters[r.filter].pins.size())
            continue;
        out += "  " + port(filters, ks::PinRef{r.filter, static_cast<ULONG>(r.from_pin)}) + " -> " +
               port(filters, ks::PinRef{r.filter, static_cast<ULONG>(r.to_pin)}) +
               " [label=\"routed\", style=bold, color=blue, constraint=false];\n";
    }
    for (const ks::Connection& c : graph.connections)
        out += "  " + port(filters, c.from) + " -> " + port(filters, c.to) + " [label=\"" +
               medium_text(c.medium) + "\"];\n";
    for (std::size_t n = 0; n < graph.unmatched.size(); ++n) {
        const ks::PinRef& ref = graph.unmatched[n];
        std::string open = "open" + std::to_string(n);
        out += "  " + open + " [shape=plaintext, label=\"not joined\\n" +
               medium_text(filters[ref.filter].pins[ref.pin].medium) + "\"];\n";
        bool input = filters[ref.filter].pins[ref.pin].direction == ks::PinDirection::Input;
        out += "  " +
               (input ? open + " -> " + port(filters, ref) : port(filters, ref) + " -> " + open) +
               " [style=dashed];\n";
    }
    out += "}\n";
    return out;
}

} // namespace tvcard
