// Bug checks: a violation stops the run with one clear line naming the call, the
// thread and the reason, the way a driver verifier stops the machine.
#include "platform/kernel/scheduling/sim_thread.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace hk {

[[noreturn]] void bug_check(std::string_view call, std::string_view reason) {
    std::string line = "*** BUG CHECK: ";
    line.append(call);
    line.append(" on thread '");
    line.append(current_thread_name());
    line.append("': ");
    line.append(reason);
    line.append("\n");
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    std::abort();
}

} // namespace hk
