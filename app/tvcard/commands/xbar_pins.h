// The crossbar's pins as an application reads them: pin information, routes
// and what can be routed where, through the crossbar property set.
#pragma once

#include "app/ksclient/filter.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace tvcard {

constexpr ULONG kNoInput = 0xFFFFFFFF; // a route to nothing: the output is muted

struct XbarPin {
    ks::PropertyReply<KSPROPERTY_CROSSBAR_PININFO_S> info;
    bool input = true;
    ULONG index = 0;
};

struct XbarRoute {
    ULONG output = 0;
    ks::PropertyReply<KSPROPERTY_CROSSBAR_ROUTE_S> reply;
};

struct XbarState {
    ULONG inputs = 0;
    ULONG outputs = 0;
    std::vector<XbarPin> pins;
    std::vector<XbarRoute> routes;
    // can_route[input + 1][output], input -1 (nothing) first.
    std::vector<std::vector<ks::PropertyReply<KSPROPERTY_CROSSBAR_ROUTE_S>>> can_route;
};

// The crossbar filter; throws CommandError when none is registered.
ks::Filter crossbar_filter();

// Everything the crossbar answers about its pins and routes.
XbarState read_xbar(const ks::Filter& crossbar);

// "S-Video", "tuner video", ..., or "type 0x..." for one this build does not name.
std::string pin_type_name(ULONG type);
// "input 1 (tuner video)" as the crossbar's pin information names it, or
// "nothing (-1)".
std::string input_label(const XbarState& state, ULONG input);

nlohmann::json xbar_json(const XbarState& state);
std::string xbar_text(const XbarState& state);

} // namespace tvcard
