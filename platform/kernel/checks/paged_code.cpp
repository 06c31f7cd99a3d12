// PAGED_CODE's check: pageable routines run at APC_LEVEL or below. A driver
// that reaches one at DISPATCH_LEVEL would fault on a paged-out page on the
// platform only now and then; here it stops at once, naming the routine.
#include "platform/include/nt_kernel.h"
#include "platform/kernel/hk_core.h"
#include "platform/kernel/scheduling/sim_thread.h"

#include <string>

extern "C" VOID NTAPI HkCheckPagedCode(PCSTR Routine) {
    const KIRQL irql = KeGetCurrentIrql();
    if (irql > APC_LEVEL)
        hk::bug_check("PAGED_CODE", std::string(Routine) + " reached at " +
                                        hk::detail::irql_name(irql) +
                                        "; pageable code runs at APC_LEVEL or below");
}
