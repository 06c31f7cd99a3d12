#include "tests/load/bus_checks.h"
#include "tests/support/hex_bytes.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace loadtest {

namespace {

// Where the module's oscillator puts a station: the visual carrier at the
// analog IF on the analog path, the channel's middle at the digital IF on
// the digital one, which both come to 45.75 MHz below the oscillator.
constexpr std::int64_t kPllStep = 62500;
constexpr std::int64_t kOscillatorAbove = 45750000;

std::vector<const SentRequest*> finished_writes(const std::vector<SentRequest>& requests,
                                                const std::string& device,
                                                const std::string& state) {
    std::vector<const SentRequest*> writes;
    for (const SentRequest& r : requests)
        if (r.device == device && r.access && r.access->state == state && r.access->write &&
            r.access->took_effect)
            writes.push_back(&r);
    std::stable_sort(writes.begin(), writes.end(), [](const SentRequest* a, const SentRequest* b) {
        return a->reply.completed_at < b->reply.completed_at;
    });
    return writes;
}

std::string at(hk::VirtualTime time) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f s", static_cast<double>(time) / hk::kSecond);
    return text;
}

} // namespace

std::vector<std::string> bus_holder_problems(const card::TraceRecorder& trace) {
    struct Event {
        std::uint64_t seq;
        const card::ClaimRecord* claim;
        const card::I2cTransactionRecord* transaction;
    };
    const auto claims = trace.claims();
    const auto transactions = trace.transactions();
    std::vector<Event> events;
    for (const auto& c : claims)
        if (c.bus == card::ClaimBus::I2c)
            events.push_back({c.seq, &c, nullptr});
    for (const auto& t : transactions)
        events.push_back({t.seq, nullptr, &t});
    std::sort(events.begin(), events.end(),
              [](const Event& a, const Event& b) { return a.seq < b.seq; });

    std::vector<std::string> problems;
    std::string holder;
    for (const Event& e : events) {
        if (e.transaction != nullptr) {
            if (e.transaction->client != holder)
                problems.push_back("a transaction of " + e.transaction->client + " at " +
                                   at(e.transaction->time) + " while " +
                                   (holder.empty() ? "nobody" : holder) + " holds the bus");
            continue;
        }
        const card::ClaimRecord& c = *e.claim;
        if (c.open == 1 && c.status == 0) {
            if (!holder.empty())
                problems.push_back(c.client + " granted the bus at " + at(c.time) + " while " +
                                   holder + " holds it");
            holder = c.client;
        } else if (c.open == 0 && c.result == 0 && c.status == 0) {
            if (holder != c.client)
                problems.push_back(c.client + " released a bus held by " +
                                   (holder.empty() ? "nobody" : holder));
            holder.clear();
        } else if (c.open == 1 && holder.empty()) {
            problems.push_back(c.client + " refused the bus at " + at(c.time) +
                               " while nobody held it");
        } else if (c.open == 1 && holder == c.client) {
            // The image's bus mutex keeps its own transfers (request threads
            // and the tracking thread) from overlapping.
            problems.push_back(c.client + " claimed the bus at " + at(c.time) +
                               " while one of its own transfers held it");
        }
    }
    return problems;
}

std::vector<std::string> pll_problems(const card::TraceRecorder& trace,
                                      const std::vector<SentRequest>& requests,
                                      std::uint8_t address) {
    std::set<std::int64_t> asked;
    for (const SentRequest& r : requests)
        if (r.device == "tuner" && r.access && r.access->state == "frequency" && r.access->write)
            asked.insert(r.access->value);

    std::vector<std::string> problems;
    std::vector<std::int64_t> written;
    for (const auto& t : trace.transactions()) {
        if (t.address != address || t.read)
            continue;
        if (t.bytes.size() != 4) {
            problems.push_back("a write to the tuner module of " + std::to_string(t.bytes.size()) +
                               " bytes: " + hex_bytes(t.bytes));
            continue;
        }
        const std::int64_t divider = (t.bytes[0] << 8) | t.bytes[1];
        const std::int64_t tuned = divider * kPllStep - kOscillatorAbove;
        if (asked.count(tuned) == 0)
            problems.push_back("the tuner module was written " + hex_bytes(t.bytes) +
                               ", which tunes " + std::to_string(tuned) + " Hz, never asked for");
        written.push_back(tuned);
    }

    auto next = written.begin();
    for (const SentRequest* set : finished_writes(requests, "tuner", "frequency")) {
        next = std::find(next, written.end(), set->access->value);
        if (next == written.end()) {
            problems.push_back(describe(*set) +
                               " succeeded, but the module was not written with it after the "
                               "frequency requests that succeeded before it");
            break;
        }
        ++next;
    }
    return problems;
}

std::vector<std::string> video_command_problems(const card::TraceRecorder& trace,
                                                const std::vector<SentRequest>& requests) {
    std::vector<ULONG> commands;
    for (const auto& q : trace.queries())
        if (q.kind == card::QueryKind::VideoCommand)
            commands.push_back(q.value);
    const auto routes = finished_writes(requests, "crossbar", "video route");

    std::vector<std::string> problems;
    if (commands.size() != routes.size())
        problems.push_back(std::to_string(routes.size()) + " routes to the video output, but " +
                           std::to_string(commands.size()) + " video-source commands");
    for (std::size_t i = 0; i < commands.size() && i < routes.size(); ++i)
        if (commands[i] != static_cast<ULONG>(routes[i]->access->value + 1)) {
            problems.push_back("video-source command " + std::to_string(i) + " selects input " +
                               std::to_string(commands[i]) + ", but the route that finished " +
                               "then was " + describe(*routes[i]));
            break;
        }
    return problems;
}

} // namespace loadtest
