// The scheduler's lock as its callers hold it.
#pragma once

#include "platform/kernel/brief_mutex.h"

#include <mutex>

namespace hk::detail {

using KernelLock = std::unique_lock<BriefMutex>;

} // namespace hk::detail
