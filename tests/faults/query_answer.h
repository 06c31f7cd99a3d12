// The query-interface fault the fault tests arm most: every request of one
// kind answered the given way (after a delay, for a pending answer).
#pragma once

#include "card/faults/fault_plan.h"

namespace faulttest {

inline card::QueryFault query_answer(card::QueryKind kind, card::AnswerMode mode,
                                     hk::VirtualTime delay = 0) {
    card::QueryFault q;
    q.interface = kind;
    q.mode = mode;
    q.pending_delay = delay;
    return q;
}

} // namespace faulttest
