// The lock over the class driver's bookkeeping. Every request takes it three
// or four times, nearly always uncontended, and it is only ever held for a few
// table reads and writes (never across the minidriver, a kernel wait or a
// thread switch), so the host kernel's short lock is enough.
#pragma once

#include "platform/kernel/short_lock.h"

namespace sc::detail {

using StateLock = hk::ShortLock;

} // namespace sc::detail
