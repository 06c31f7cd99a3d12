// What the application threads of a load run sent and got back, and the
// checks made on it afterwards: every request finished, in the order it
// arrived at its device, and every answer consistent with the requests the
// device carried out before it.
//
// Arrival is bracketed, since it happens inside the class driver's call: a
// request arrived after `sent_from` and before `sent_until` on one counter
// shared by all senders. When one request's bracket ends before another's
// begins, the first arrived first and its device must finish it first;
// requests of a device are carried out one at a time on the virtual clock, so
// finishing first means a completion time no later than the other's.
#pragma once

#include "platform/kernel/hk_core.h"
#include "platform/streamclass/adapter.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace loadtest {

// A request's access to a piece of the device's state that requests set and
// read back (the tuned frequency, the mode, a route).
struct StateAccess {
    std::string state; // "frequency", "mode", "video route" ...
    bool write = false;
    // A write that took effect (a set frequency that failed changes nothing).
    bool took_effect = false;
    std::int64_t value = 0; // written, or answered
};

struct SentRequest {
    std::string device; // "tuner", "crossbar"
    std::string client; // the application thread that sent it
    std::string what;   // for messages: "set frequency 471250000"
    std::uint64_t sent_from = 0;
    std::uint64_t sent_until = 0;
    sc::Reply reply;
    std::optional<StateAccess> access;
};

std::string describe(const SentRequest& request);

class Ledger {
  public:
    // The shared arrival counter: read it just before a request is handed to
    // the class driver and again once the call returns.
    std::uint64_t tick() { return ++counter_; }

    void add(std::vector<SentRequest> requests);
    // Everything recorded so far (call once the senders are done).
    std::vector<SentRequest> all() const;

  private:
    std::atomic<std::uint64_t> counter_{0};
    mutable std::mutex mutex_;
    std::vector<SentRequest> requests_;
};

// Pairs of a device's requests finished against their arrival order: one
// line per request that finished before a request that arrived ahead of it.
std::vector<std::string> arrival_order_problems(const std::vector<SentRequest>& requests);

// Reads of a state that answer a value no write carried out before them
// could have left. A read carried out at time t sees the last write that took
// effect before it: a write finished at t itself (carried out just before) or
// one of the writes finished last before t; with none before it, the state's
// value when the device started (`initial`).
std::vector<std::string> state_answer_problems(const std::vector<SentRequest>& requests,
                                               const std::string& device, const std::string& state,
                                               std::int64_t initial);

// Requests finished by a thread that did not send requests to the device
// (only a sender draining the device's queue may finish one).
std::vector<std::string> completer_problems(const std::vector<SentRequest>& requests);

} // namespace loadtest
