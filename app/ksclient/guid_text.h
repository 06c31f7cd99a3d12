// GUIDs as people and programs write them, and the names of the categories
// an application looks filters up by.
#pragma once

#include "platform/include/ks_types.h"

#include <optional>
#include <string>
#include <string_view>

namespace ks {

bool same_guid(const GUID& a, const GUID& b);

// "{A19DC0E0-3B39-11D1-905F-0000C0CC16BA}": upper-case hex in braces, the
// registry's and the INF files' spelling.
std::string guid_text(const GUID& guid);
// Reads the form guid_text writes, braces optional, either case.
std::optional<GUID> parse_guid(std::string_view text);

// "KSCATEGORY_TVTUNER", "KSCATEGORY_CROSSBAR"; empty for a category this
// client has no name for.
std::string category_name(const GUID& category);
// The category of a name category_name gives.
std::optional<GUID> category_by_name(std::string_view name);

} // namespace ks
