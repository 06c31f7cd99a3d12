#include "card/faults/kinds/kind_parts.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace card {

std::string hex(ULONG value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string client_part(const std::optional<ClientFunction>& client) {
    return client ? " of the " + std::string(client_name(*client)) : std::string();
}

void write_client(ordered_json& out, const std::optional<ClientFunction>& client) {
    if (client)
        out["client"] = std::string(name_of(kClientChoices, *client));
}

std::string function_of(ClientFunction client) {
    return std::string(client_name(client));
}

std::optional<std::string> missing_client(const std::optional<ClientFunction>& client,
                                          const FaultReach& reach) {
    if (!client || reach.has_client(*client))
        return std::nullopt;
    return "this machine has no " + function_of(*client) + " device";
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace card
