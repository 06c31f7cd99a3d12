// Inside the I/O manager: what it knows of each IRP besides the IRP itself.
#pragma once

#include "platform/kernel/io/io_manager.h"

namespace hk {

// True when an IRP that is still in some driver lists `device` on its stack.
bool io_device_holds_irp(PDEVICE_OBJECT device);

void io_irps_reset();

} // namespace hk
