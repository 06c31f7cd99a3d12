#include "app/tvcard/shell/shell_trace.h"

#include "app/tvcard/commands/demod_trace.h"

#include "card/trace/trace_writers_file.h"

#include <fstream>
#include <map>
#include <variant>

namespace tvcard {

void TraceRecording::start(const card::TraceRecorder& trace) {
    if (!on())
        stretches_.push_back(Stretch{trace.last_seq(), std::nullopt});
}

void TraceRecording::stop(const card::TraceRecorder& trace) {
    if (on())
        stretches_.back().last = trace.last_seq();
}

bool TraceRecording::inside(std::uint64_t seq) const {
    for (const Stretch& s : stretches_)
        if (seq > s.after && (!s.last || seq <= *s.last))
            return true;
    return false;
}

namespace {

using AnyRecord = std::variant<card::ClaimRecord, card::I2cAccessRecord, card::I2cTransactionRecord,
                               card::GpioRecord, card::QueryRecord>;

template <typename Record>
void gather(std::map<std::uint64_t, AnyRecord>& into, const std::vector<Record>& records) {
    for (const Record& r : records)
        into.emplace(r.seq, r);
}

} // namespace

std::unique_ptr<card::TraceRecorder>
TraceRecording::recorded(const card::TraceRecorder& trace) const {
    std::map<std::uint64_t, AnyRecord> all;
    gather(all, trace.claims());
    gather(all, trace.accesses());
    gather(all, trace.transactions());
    gather(all, trace.gpio());
    gather(all, trace.queries());

    auto kept = std::make_unique<card::TraceRecorder>();
    card::TraceRecorder& copy = *kept;
    copy.set_limit(trace.limit());
    // A transaction is numbered before the accesses that made it end.
    std::map<std::uint64_t, std::uint64_t> renumbered;
    for (auto& [seq, record] : all) {
        if (!inside(seq))
            continue;
        struct Add {
            card::TraceRecorder& copy;
            std::map<std::uint64_t, std::uint64_t>& renumbered;
            std::uint64_t seq;
            void operator()(const card::ClaimRecord& r) { copy.add_claim(r); }
            void operator()(card::I2cAccessRecord r) {
                auto found = renumbered.find(r.transaction_seq);
                r.transaction_seq = found == renumbered.end() ? 0 : found->second;
                copy.add_access(std::move(r));
            }
            void operator()(const card::I2cTransactionRecord& r) {
                renumbered[seq] = copy.begin_transaction(r);
            }
            void operator()(const card::GpioRecord& r) { copy.add_gpio(r); }
            void operator()(const card::QueryRecord& r) { copy.add_query(r); }
        };
        std::visit(Add{copy, renumbered, seq}, record);
    }
    return kept;
}

TraceRecording::Counts TraceRecording::counts(const card::TraceRecorder& trace) const {
    Counts counts;
    const std::uint64_t first = stretches_.front().after;
    trace.visit_transactions_since(first, [&](const card::I2cTransactionRecord& t) {
        counts.transactions += inside(t.seq) ? 1 : 0;
    });
    trace.visit_gpio_since(
        first, [&](const card::GpioRecord& g) { counts.gpio += inside(g.seq) ? 1 : 0; });
    return counts;
}

ULONG TraceRecording::levels_at_start(const card::Card& card) const {
    ULONG levels = card.settings().gpio_initial_levels;
    const std::uint64_t first = stretches_.front().after;
    for (const card::GpioRecord& g : card.trace().gpio())
        if (g.seq <= first)
            levels = g.levels_after;
    return levels;
}

void TraceRecording::save(const std::string& path, const card::Card& card) const {
    std::unique_ptr<card::TraceRecorder> copy = recorded(card.trace());
    if (card::trace_format_for(path) != card::TraceFormat::Text) {
        card::VcdOptions vcd;
        vcd.initial_gpio_levels = levels_at_start(card);
        card::write_trace(path, *copy, vcd);
        return;
    }
    card::write_trace_output(path, [&](std::ostream& out) { write_demod_text_trace(out, *copy); });
}

} // namespace tvcard
