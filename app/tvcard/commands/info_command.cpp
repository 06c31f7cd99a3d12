// tvcard info: the filters applications can find, by category, with their
// pins, and how the pins join by medium.
#include "app/ksclient/graph.h"
#include "app/ksclient/guid_text.h"
#include "app/tvcard/output/records.h"
#include "app/tvcard/commands/pin_names.h"
#include "app/tvcard/commands/session.h"
#include <cstdint>
#include <cstdio>

namespace tvcard {

namespace {

using PinNames = std::vector<std::vector<std::string>>;

std::string named(const std::string& name) {
    return name.empty() ? "" : ", " + name;
}

std::string category_label(const GUID& category) {
    std::string name = ks::category_name(category);
    return name.empty() ? ks::guid_text(category) : name + " " + ks::guid_text(category);
}

std::string filter_label(const ks::FilterDescription& filter, std::size_t index) {
    std::string device = filter.device.empty() ? "filter " + std::to_string(index) : filter.device;
    return device;
}

std::string pin_label(const std::vector<ks::FilterDescription>& filters, const PinNames& names,
                      ks::PinRef ref) {
    const ks::Pin& pin = filters[ref.filter].pins[ref.pin];
    return filter_label(filters[ref.filter], ref.filter) + " pin " + std::to_string(pin.index) +
           " (" + ks::direction_name(pin.direction) + named(names[ref.filter][ref.pin]) + ")";
}

nlohmann::json filter_json(const ks::FilterDescription& filter, std::size_t index,
                           const std::vector<std::string>& names) {
    nlohmann::json pins = nlohmann::json::array();
    for (std::size_t p = 0; p < filter.pins.size(); ++p) {
        const ks::Pin& pin = filter.pins[p];
        pins.push_back({{"index", pin.index},
                        {"direction", ks::direction_name(pin.direction)},
                        {"name", names[p]},
                        {"medium", medium_json(pin.medium)}});
    }
    return {
        {"index", index},
        {"category",
         {{"name", ks::category_name(filter.category)}, {"guid", ks::guid_text(filter.category)}}},
        {"driver", filter.driver},
        {"device", filter.device},
        {"pins", pins}};
}

nlohmann::json pin_ref_json(ks::PinRef ref) {
    return {{"filter", ref.filter}, {"pin", ref.pin}};
}

nlohmann::json graph_json(const ks::Graph& graph) {
    nlohmann::json connections = nlohmann::json::array();
    for (const ks::Connection& c : graph.connections)
        connections.push_back({{"from", pin_ref_json(c.from)},
                               {"to", pin_ref_json(c.to)},
                               {"medium", medium_json(c.medium)}});
    nlohmann::json unmatched = nlohmann::json::array();
    for (const ks::PinRef& ref : graph.unmatched)
        unmatched.push_back(pin_ref_json(ref));
    return {{"connections", connections}, {"unmatched", unmatched}};
}

std::string filters_text(const std::vector<ks::FilterDescription>& filters, const PinNames& names) {
    std::string out = "Filters applications can find (" + std::to_string(filters.size()) + "):\n";
    std::vector<GUID> categories;
    for (const auto& f : filters) {
        bool seen = false;
        for (const GUID& c : categories)
            seen = seen || ks::same_guid(c, f.category);
        if (!seen)
            categories.push_back(f.category);
    }
    for (const GUID& category : categories) {
        out += "\n" + category_label(category) + "\n";
        for (std::size_t i = 0; i < filters.size(); ++i) {
            const ks::FilterDescription& f = filters[i];
            if (!ks::same_guid(f.category, category))
                continue;
            out += "  filter " + std::to_string(i) + ": " + filter_label(f, i) + " (driver " +
                   f.driver + "), " + std::to_string(f.pins.size()) + " pins\n";
            for (std::size_t p = 0; p < f.pins.size(); ++p) {
                const ks::Pin& pin = f.pins[p];
                const std::string& name = names[i][p];
                out += "    pin " + std::to_string(pin.index) + "  " +
                       ks::direction_name(pin.direction) + "  " +
                       (name.empty() ? "" : name + "  ") + "medium " + medium_text(pin.medium) +
                       "\n";
            }
        }
    }
    return out;
}

std::string graph_text(const std::vector<ks::FilterDescription>& filters, const PinNames& names,
                       const ks::Graph& graph) {
    std::string out = "\nPins joined by medium:\n";
    if (graph.connections.empty())
        out += "  none\n";
    for (const ks::Connection& c : graph.connections)
        out += "  " + pin_label(filters, names, c.from) + " -> " + pin_label(filters, names, c.to) +
               "  medium " + medium_text(c.medium) + "\n";
    if (!graph.unmatched.empty()) {
        out += "Pins without a partner:\n";
        for (const ks::PinRef& ref : graph.unmatched)
            out += "  " + pin_label(filters, names, ref) + "\n";
    }
    return out;
}

std::string address_text(const void* address) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
    return text;
}

nlohmann::json devices_json(const std::vector<machine::DeviceState>& devices) {
    nlohmann::json list = nlohmann::json::array();
    for (const machine::DeviceState& d : devices) {
        nlohmann::json entry = {{"function", d.function},
                                {"driver", d.image},
                                {"running", d.running},
                                {"settings", d.settings_source},
                                {"image",
                                 {{"kind", d.image_kind},
                                  {"file", d.image_file},
                                  {"loaded_at", address_text(d.load_address)}}}};
        if (!d.running)
            entry["failure"] = d.failure;
        list.push_back(std::move(entry));
    }
    return list;
}

std::string devices_text(const std::vector<machine::DeviceState>& devices) {
    std::string out = "\nDevices and where their settings come from:\n";
    for (const machine::DeviceState& d : devices)
        out += "  " + d.function + " (driver " + d.image + "): " + d.settings_source +
               (d.running ? "" : "; did not start: " + d.failure) + "\n";
    out += "\nDriver images, what they are and where they were loaded:\n";
    for (const machine::DeviceState& d : devices)
        if (!d.image_kind.empty())
            out += "  " + d.function + " (driver " + d.image + "): " + d.image_kind + ", " +
                   d.image_file + ", at " + address_text(d.load_address) + "\n";
    return out;
}

} // namespace

Output Session::info() {
    std::vector<ks::FilterDescription> filters;
    const std::vector<ks::Filter> found = ks::all_filters();
    for (const ks::Filter& filter : found)
        filters.push_back(filter.description());
    const PinNames names = pin_names(found);
    ks::Graph graph = ks::join_by_medium(filters);

    Output out;
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = 0; i < filters.size(); ++i)
        list.push_back(filter_json(filters[i], i, names[i]));
    out.json = {{"command", "info"},
                {"filters", list},
                {"graph", graph_json(graph)},
                {"devices", devices_json(machine_.devices())}};
    out.text = filters_text(filters, names) + graph_text(filters, names, graph) +
               devices_text(machine_.devices());
    return out;
}

} // namespace tvcard
