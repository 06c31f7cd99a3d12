// PAGED_CODE's check: pageable routines run at APC_LEVEL or below. A driver
// that reaches one at DISPATCH_LEVEL would fault on a paged-out page on the
// platform only now and then; here it stops at once, naming the routine.
#include "platform/include/nt_kernel.h"
#include "platform/kernel/hk_core.h"
#include "platform/kernel/scheduling/sim_thread.h"

#include <string>

namespace hk::detail {

// Stops the run for a pageable routine reached too high, or by an OS thread
// the kernel does not know. Kept apart so that the check's fast path calls
// nothing and so saves nothing.
[[noreturn, gnu::cold, gnu::noinline]] void refuse_paged_code(PCSTR routine) {
    const Thread* self = current_thread_here();
    if (self == nullptr)
        unknown_caller("KeGetCurrentIrql");
    bug_check("PAGED_CODE", std::string(routine) + " reached at " + irql_name(self->irql) +
                                "; pageable code runs at APC_LEVEL or below");
}

} // namespace hk::detail

// At the top of every pageable routine: the level is read in place.
extern "C" VOID NTAPI HkCheckPagedCode(PCSTR Routine) {
    const hk::detail::Thread* self = hk::detail::current_thread_here();
    if (self == nullptr || self->irql > APC_LEVEL) [[unlikely]]
        hk::detail::refuse_paged_code(Routine);
}
