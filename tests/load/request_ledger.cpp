#include "tests/load/request_ledger.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace loadtest {

namespace {

double ms(hk::VirtualTime time) {
    return static_cast<double>(time) / hk::kMillisecond;
}

std::map<std::string, std::vector<const SentRequest*>>
by_device(const std::vector<SentRequest>& requests) {
    std::map<std::string, std::vector<const SentRequest*>> devices;
    for (const SentRequest& request : requests)
        devices[request.device].push_back(&request);
    return devices;
}

void arrival_problems_of_device(std::vector<const SentRequest*> requests,
                                std::vector<std::string>& problems) {
    // Sorted by the end of their brackets, with the latest completion of
    // every prefix: all requests surely ahead of one are a prefix.
    std::sort(requests.begin(), requests.end(), [](const SentRequest* a, const SentRequest* b) {
        return a->sent_until < b->sent_until;
    });
    std::vector<const SentRequest*> latest(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        latest[i] = requests[i];
        if (i > 0 && latest[i - 1]->reply.completed_at > requests[i]->reply.completed_at)
            latest[i] = latest[i - 1];
    }
    for (const SentRequest* later : requests) {
        auto ahead = std::lower_bound(
            requests.begin(), requests.end(), later->sent_from,
            [](const SentRequest* a, std::uint64_t from) { return a->sent_until < from; });
        if (ahead == requests.begin())
            continue;
        const SentRequest* first = latest[static_cast<std::size_t>(ahead - requests.begin()) - 1];
        if (first->reply.completed_at > later->reply.completed_at)
            problems.push_back(describe(*later) + " finished before " + describe(*first) +
                               ", which arrived ahead of it");
    }
}

} // namespace

std::string describe(const SentRequest& request) {
    char times[96];
    std::snprintf(times, sizeof times, " (sent [%llu, %llu], finished at %.3f ms)",
                  static_cast<unsigned long long>(request.sent_from),
                  static_cast<unsigned long long>(request.sent_until),
                  ms(request.reply.completed_at));
    return request.device + " '" + request.what + "' from " + request.client + times;
}

void Ledger::add(std::vector<SentRequest> requests) {
    std::lock_guard lock(mutex_);
    for (SentRequest& request : requests)
        requests_.push_back(std::move(request));
}

std::vector<SentRequest> Ledger::all() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> arrival_order_problems(const std::vector<SentRequest>& requests) {
    std::vector<std::string> problems;
    for (auto& [device, sent] : by_device(requests))
        arrival_problems_of_device(sent, problems);
    return problems;
}

std::vector<std::string> state_answer_problems(const std::vector<SentRequest>& requests,
                                               const std::string& device, const std::string& state,
                                               std::int64_t initial) {
    std::vector<const SentRequest*> writes;
    std::vector<const SentRequest*> reads;
    for (const SentRequest& request : requests) {
        if (request.device != device || !request.access || request.access->state != state)
            continue;
        if (!request.access->write)
            reads.push_back(&request);
        else if (request.access->took_effect)
            writes.push_back(&request);
    }
    std::sort(writes.begin(), writes.end(), [](const SentRequest* a, const SentRequest* b) {
        return a->reply.completed_at < b->reply.completed_at;
    });
    auto finished_before = [](const SentRequest* w, hk::VirtualTime t) {
        return w->reply.completed_at < t;
    };

    std::vector<std::string> problems;
    for (const SentRequest* read : reads) {
        const hk::VirtualTime t = read->reply.completed_at;
        auto at_t = std::lower_bound(writes.begin(), writes.end(), t, finished_before);
        std::set<std::int64_t> possible;
        for (auto w = at_t; w != writes.end() && (*w)->reply.completed_at == t; ++w)
            possible.insert((*w)->access->value);
        if (at_t == writes.begin()) {
            possible.insert(initial);
        } else {
            const hk::VirtualTime last = (*(at_t - 1))->reply.completed_at;
            for (auto w = at_t; w != writes.begin() && (*(w - 1))->reply.completed_at == last; --w)
                possible.insert((*(w - 1))->access->value);
        }
        if (possible.count(read->access->value) == 0) {
            std::string allowed;
            for (std::int64_t value : possible)
                allowed += (allowed.empty() ? "" : " or ") + std::to_string(value);
            problems.push_back(describe(*read) + " answered " + state + " " +
                               std::to_string(read->access->value) + " where the writes before " +
                               "it left " + allowed);
        }
    }
    return problems;
}

std::vector<std::string> completer_problems(const std::vector<SentRequest>& requests) {
    std::map<std::string, std::set<std::string>> senders;
    for (const SentRequest& request : requests)
        senders[request.device].insert(request.client);
    std::vector<std::string> problems;
    for (const SentRequest& request : requests)
        if (senders[request.device].count(request.reply.completed_by) == 0)
            problems.push_back(describe(request) + " was finished by thread '" +
                               request.reply.completed_by + "', which sent it no request");
    return problems;
}

} // namespace loadtest
