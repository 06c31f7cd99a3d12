// The card's short sections (the capture driver model's state, the chips and
// the trace recorder) use the host kernel's short lock: one atomic exchange
// to take it uncontended, never held across a kernel wait.
#pragma once

#include "platform/kernel/short_lock.h"

namespace card {

using ShortLock = hk::ShortLock;

} // namespace card
