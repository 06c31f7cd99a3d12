// The kernel parts that go back to their boot state in hk::reset().
#pragma once

namespace hk::detail {

void reset_handles();
void reset_lock_order();
void reset_thread_creation_faults();

} // namespace hk::detail
