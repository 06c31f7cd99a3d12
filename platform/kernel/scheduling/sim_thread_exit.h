// The common end of every simulated thread.
#pragma once

#include "platform/kernel/scheduling/sim_thread.h"

namespace hk::detail {

// Checks that the thread ends at PASSIVE_LEVEL holding no lock, wakes those
// waiting for its end and hands its run on. The OS thread is no longer simulated
// afterwards. Returns the host the thread ended on.
Host* end_thread(Thread* self, const char* call);

} // namespace hk::detail
