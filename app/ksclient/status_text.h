// Status codes by name, for messages people read.
#pragma once

#include "platform/include/nt_types.h"

#include <string>

namespace ks {

// "STATUS_INVALID_PARAMETER"; "0xC0001234" for a code without a name here.
std::string status_name(NTSTATUS status);
// "STATUS_INVALID_PARAMETER (0xC000000D)"; just the name for STATUS_SUCCESS.
std::string status_text(NTSTATUS status);

} // namespace ks
