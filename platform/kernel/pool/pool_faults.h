// Inside the pool: the injected-failure plan that every allocation consults.
#pragma once

#include "platform/kernel/pool/pool.h"

namespace hk {

// Counts the allocation against every matching fault; true when one of them
// refuses it (the refusal is then recorded).
bool pool_fault_refuses(AllocationKind kind, ULONG tag, const std::string& image, POOL_TYPE type,
                        std::size_t size);
void pool_faults_reset();

} // namespace hk
