#include "app/tvcard/commands/demod_trace.h"

#include "card/chips/demod_chip_registers.h"
#include "card/trace/trace_writers.h"

#include <map>

namespace tvcard {

namespace {

bool to_demod(const card::I2cTransactionRecord& t) {
    return (t.address & 0xFE) == card::kDemodAddress;
}

// The accesses a demodulator transaction completes: those the transactions
// since the last register write give with it and not without it (a read
// names its register by the write before it).
std::vector<std::string> completed_by(std::vector<card::I2cTransactionRecord>& since_write,
                                      const card::I2cTransactionRecord& t) {
    if (!t.read)
        since_write.clear();
    std::size_t before = card::demod_accesses(since_write).size();
    since_write.push_back(t);
    std::vector<card::DemodAccess> after = card::demod_accesses(since_write);
    std::vector<std::string> lines;
    for (std::size_t i = before; i < after.size(); ++i)
        lines.push_back("  demod: " + card::describe_demod_access(after[i]));
    return lines;
}

} // namespace

void write_demod_text_trace(std::ostream& out, const card::TraceRecorder& trace) {
    std::map<std::uint64_t, std::string> lines;
    std::vector<card::I2cTransactionRecord> since_write;
    for (const auto& t : trace.transactions()) {
        std::string line = card::transaction_line(t);
        if (to_demod(t))
            for (const std::string& access : completed_by(since_write, t))
                line += "\n" + access;
        lines.emplace(t.seq, line);
    }
    for (const auto& g : trace.gpio())
        if (g.operation == card::GpioOperation::Write)
            lines.emplace(g.seq, card::gpio_line(g));
    for (const auto& [seq, line] : lines)
        out << line << '\n';
}

} // namespace tvcard
