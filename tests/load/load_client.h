// One application thread's side of a load run: it prepares a burst of
// requests to one device, sends them one after another without waiting, then
// collects every answer, checks what can be checked of it at once and notes
// what state it read or wrote for the checks made after the run.
#pragma once

#include "tests/load/pending_request.h"
#include "tests/load/request_ledger.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace loadtest {

// What a client found out.
struct Outcome {
    std::vector<SentRequest> sent;
    // Answers wrong whatever the order (a status no request of the kind may
    // finish with, an answer for another pin ...).
    std::vector<std::string> problems;
    std::size_t locked = 0; // ATSC status answers with SignalStrength 100
};

// One application thread's requests: a burst is prepared, sent whole without
// waiting, then its answers are collected in the order they were sent.
class Client {
  public:
    Client(std::string name, std::string device, sc::Adapter& adapter, Ledger& ledger,
           const GUID& property_set)
        : name_(std::move(name)), device_(std::move(device)), adapter_(adapter), ledger_(ledger),
          set_(property_set) {}

    // What the answer must be, and what state it read or wrote.
    template <class S>
    using Check = std::function<void(SentRequest&, const S& answer, Outcome&)>;

    template <class S>
    void get(ULONG id, const S& request, std::string what, Check<S> check) {
        add<S>(false, id, request, std::move(what), std::move(check));
    }
    template <class S>
    void set(ULONG id, const S& value, std::string what, Check<S> check) {
        add<S>(true, id, value, std::move(what), std::move(check));
    }

    // A command that is not a property request (the system's paging out).
    void command(SRB_COMMAND command, std::string what,
                 std::function<void(SentRequest&, Outcome&)> check);

    // Sends the burst prepared so far, each request as soon as the one
    // before it is in, then collects the answers in the order they were sent.
    void send_burst();

    const std::string& name() const { return name_; }
    std::mt19937& random() { return random_; }
    // What the client sent goes into the ledger; its findings are returned.
    Outcome take();
    void seed(unsigned value) { random_.seed(value); }

  private:
    struct Ask {
        std::string what;
        std::function<PendingRequest()> send;
        std::function<void(SentRequest&, const PendingRequest&, Outcome&)> interpret;
    };

    template <class S>
    void add(bool is_set, ULONG id, const S& record, std::string what, Check<S> check) {
        Ask ask;
        ask.what = std::move(what);
        ask.send = [this, is_set, id, record] {
            return is_set ? PendingRequest::set(adapter_, set_, id, record)
                          : PendingRequest::get(adapter_, set_, id, record);
        };
        ask.interpret = [check = std::move(check)](SentRequest& sent, const PendingRequest& p,
                                                   Outcome& outcome) {
            check(sent, p.template answer<S>(), outcome);
        };
        burst_.push_back(std::move(ask));
    }

    std::string name_;
    std::string device_;
    sc::Adapter& adapter_;
    Ledger& ledger_;
    GUID set_;
    std::vector<Ask> burst_;
    std::mt19937 random_{1};
    Outcome outcome_;
};

// A status other than `expected` is a problem of the outcome.
void expect_status(const SentRequest& sent, NTSTATUS expected, Outcome& outcome);
StateAccess read_of(std::string state, std::int64_t value);
StateAccess write_of(std::string state, bool took_effect, std::int64_t value);
// "0xC0000001".
std::string hex(ULONG value);

} // namespace loadtest
