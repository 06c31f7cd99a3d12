#include "tests/load/load_client.h"

#include <cstdio>

namespace loadtest {

void Client::command(SRB_COMMAND command, std::string what,
                     std::function<void(SentRequest&, Outcome&)> check) {
    Ask ask;
    ask.what = std::move(what);
    ask.send = [this, command] { return PendingRequest::command(adapter_, command); };
    ask.interpret = [check = std::move(check)](SentRequest& sent, const PendingRequest&,
                                               Outcome& outcome) { check(sent, outcome); };
    burst_.push_back(std::move(ask));
}

void Client::send_burst() {
    std::vector<PendingRequest> pending;
    std::vector<SentRequest> records;
    for (Ask& ask : burst_) {
        SentRequest record;
        record.device = device_;
        record.client = name_;
        record.what = ask.what;
        record.sent_from = ledger_.tick();
        pending.push_back(ask.send());
        record.sent_until = ledger_.tick();
        records.push_back(std::move(record));
    }
    for (std::size_t i = 0; i < burst_.size(); ++i) {
        records[i].reply = pending[i].wait();
        if (!pending[i].delivered())
            outcome_.problems.push_back(describe(records[i]) + " was refused by the class driver");
        else
            burst_[i].interpret(records[i], pending[i], outcome_);
        outcome_.sent.push_back(std::move(records[i]));
    }
    burst_.clear();
}

Outcome Client::take() {
    ledger_.add(std::move(outcome_.sent));
    outcome_.sent.clear();
    return std::move(outcome_);
}

void expect_status(const SentRequest& sent, NTSTATUS expected, Outcome& outcome) {
    if (sent.reply.status != expected)
        outcome.problems.push_back(describe(sent) + " finished with status " +
                                   hex(static_cast<ULONG>(sent.reply.status)) + ", not " +
                                   hex(static_cast<ULONG>(expected)));
}

StateAccess read_of(std::string state, std::int64_t value) {
    return StateAccess{std::move(state), false, false, value};
}

StateAccess write_of(std::string state, bool took_effect, std::int64_t value) {
    return StateAccess{std::move(state), true, took_effect, value};
}

std::string hex(ULONG value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(value));
    return text;
}

} // namespace loadtest
