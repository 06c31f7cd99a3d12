// Why a device did not start, in words a user can act on: fills a
// DeviceState's failure and hint from its status and its settings.
#pragma once

#include "app/machine/machine.h"

namespace machine {

void describe_entry_failure(DeviceState& state);
void describe_start_failure(DeviceState& state, const hk::RegistryKey& driver_key);

} // namespace machine
