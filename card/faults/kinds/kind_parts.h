// What the fault kinds' entries (card/faults/kinds/*.cpp) share: the words
// for codes and clients in descriptions and written plans, and the reason a
// fault narrowed to a client cannot fire; and the entries themselves, which
// fault_kinds.cpp puts in their order.
#pragma once

#include "card/faults/fault_kinds.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace card {

using nlohmann::json;
using nlohmann::ordered_json;

// "0x" and `digits` hexadecimal digits.
std::string hex(ULONG value, int digits);
// " of the tuner", or nothing when the fault names no client.
std::string client_part(const std::optional<ClientFunction>& client);
void write_client(ordered_json& out, const std::optional<ClientFunction>& client);
std::string function_of(ClientFunction client);
// Why a fault narrowed to `client` cannot fire: its requests never reach the
// card on this machine.
std::optional<std::string> missing_client(const std::optional<ClientFunction>& client,
                                          const FaultReach& reach);
// Names compared without case, as the registry compares value names.
bool same_name(std::string_view a, std::string_view b);

// i2c_open, gpio_open, i2c_release, gpio_release.
std::vector<FaultKind> bus_claim_kinds();
FaultKind i2c_nack_kind();
// gpio_open_pins, gpio_write, gpio_read.
std::vector<FaultKind> gpio_command_kinds();
FaultKind query_kind();
FaultKind allocation_kind();
FaultKind thread_creation_kind();
FaultKind registry_kind();
FaultKind filter_registration_kind();

} // namespace card
