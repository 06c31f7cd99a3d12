// Inside the I/O manager: the reset of its table of driver and device objects.
#pragma once

#include "platform/kernel/io/io_manager.h"

namespace hk {

void io_objects_reset();

} // namespace hk
