#include "card/trace/trace_writers_vcd.h"

#include "card/bus/gpio_lines.h"

#include "shared/bus_interfaces.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace card {

namespace {

enum Signal : int { kScl = 0, kSda = 1, kFirstGpio = 2 };
constexpr int kSignalCount = kFirstGpio + static_cast<int>(kGpioLineCount);

std::string signal_id(int signal) {
    if (signal == kScl)
        return "c";
    if (signal == kSda)
        return "d";
    return "g" + std::to_string(signal - kFirstGpio);
}

std::string signal_name(int signal) {
    if (signal == kScl)
        return "scl";
    if (signal == kSda)
        return "sda";
    return "gpio" + std::to_string(signal - kFirstGpio);
}

struct Change {
    hk::VirtualTime time;
    int signal;
    char value; // '0', '1' or 'x'
};

// Draws the bus lines period by period and keeps where they rest.
class BusPainter {
  public:
    explicit BusPainter(std::vector<Change>& changes) : changes_(changes) {}

    // One access: a start condition when it opens a transaction, nine bits of
    // its byte and acknowledge, a stop when it asks for one.
    void access(hk::VirtualTime time, ULONG clock_rate, bool start, std::uint8_t byte, bool ack,
                bool stop) {
        begin(time, clock_rate);
        if (start)
            start_condition();
        for (int bit = 7; bit >= 0; --bit)
            bit_period((byte >> bit) & 1u);
        bit_period(!ack);
        if (stop)
            stop_condition();
    }

    // The stop the capture driver sends on its own, one period before `end`.
    void released(hk::VirtualTime end, ULONG clock_rate) {
        const hk::VirtualTime period = std::llround(period_of(clock_rate));
        begin(end - period, clock_rate);
        stop_condition();
    }

    hk::VirtualTime last_time() const { return cursor_; }

  private:
    static double period_of(ULONG clock_rate) {
        return static_cast<double>(hk::kSecond) / static_cast<double>(clock_rate);
    }

    void begin(hk::VirtualTime time, ULONG clock_rate) {
        // Accesses never overlap on the wire; a record that says otherwise
        // is drawn after the one before it.
        slot_start_ = std::max(time, cursor_);
        period_ = period_of(clock_rate == 0 ? 100000 : clock_rate);
        slots_ = 0;
    }

    hk::VirtualTime at(double quarters) const {
        return slot_start_ + std::llround((slots_ + quarters / 4.0) * period_);
    }

    void set(double quarters, int signal, char value) {
        const hk::VirtualTime time = at(quarters);
        changes_.push_back({time, signal, value});
        cursor_ = std::max(cursor_, time);
    }

    // From an idle bus or, for a repeated start, with SCL low after an
    // acknowledge: the same edges make both.
    void start_condition() {
        set(1, kSda, '1');
        set(2, kScl, '1');
        set(3, kSda, '0');
        set(4, kScl, '0');
        ++slots_;
    }

    void bit_period(bool high) {
        set(1, kSda, high ? '1' : '0');
        set(2, kScl, '1');
        set(4, kScl, '0');
        ++slots_;
    }

    void stop_condition() {
        set(1, kSda, '0');
        set(2, kScl, '1');
        set(3, kSda, '1');
        ++slots_;
    }

    std::vector<Change>& changes_;
    hk::VirtualTime cursor_ = 0;
    hk::VirtualTime slot_start_ = 0;
    double period_ = 0;
    int slots_ = 0;
};

void paint_bus(const TraceRecorder& trace, BusPainter& painter) {
    std::map<std::uint64_t, std::vector<I2cAccessRecord>> by_transaction;
    for (I2cAccessRecord& access : trace.accesses()) {
        if (access.transaction_seq != 0)
            by_transaction[access.transaction_seq].push_back(std::move(access));
    }
    for (const I2cTransactionRecord& t : trace.transactions()) {
        auto found = by_transaction.find(t.seq);
        if (found == by_transaction.end())
            continue;
        const std::vector<I2cAccessRecord>& accesses = found->second;
        // The first access carried the address byte; each later one the next
        // data byte, as the transaction lists them.
        const std::size_t drawn = std::min(accesses.size(), t.bytes.size() + 1);
        for (std::size_t i = 0; i < drawn; ++i) {
            const I2cAccessRecord& a = accesses[i];
            const bool first = i == 0;
            const std::uint8_t byte = first ? t.address : t.bytes[i - 1];
            const bool ack = first ? t.address_acked : (i - 1 < t.acks.size() && t.acks[i - 1]);
            const bool last = i + 1 == drawn;
            const bool stop = last && t.end == TransactionEnd::Stop;
            painter.access(a.time, a.clock_rate, first, byte, ack, stop);
        }
        if (t.end == TransactionEnd::Released && drawn > 0)
            painter.released(t.end_time, accesses[drawn - 1].clock_rate);
    }
}

// GPIO lines: their levels before the first operation, then each change.
std::vector<char> paint_gpio(const TraceRecorder& trace, const VcdOptions& options,
                             std::vector<Change>& changes) {
    const std::vector<GpioRecord> records = trace.gpio();
    std::optional<ULONG> initial = options.initial_gpio_levels;
    if (!initial && !records.empty())
        initial = records.front().levels_before;

    std::vector<char> first(kGpioLineCount, 'x');
    if (initial) {
        for (unsigned pin = 0; pin < kGpioLineCount; ++pin)
            first[pin] = ((*initial >> pin) & 1u) ? '1' : '0';
    }
    for (const GpioRecord& r : records) {
        for (unsigned pin = 0; pin < kGpioLineCount; ++pin) {
            // Levels the record found differ from the ones drawn only when the
            // options guessed the power-up levels wrong; the record wins.
            changes.push_back({r.time, kFirstGpio + static_cast<int>(pin),
                               ((r.levels_before >> pin) & 1u) ? '1' : '0'});
            changes.push_back({r.time, kFirstGpio + static_cast<int>(pin),
                               ((r.levels_after >> pin) & 1u) ? '1' : '0'});
        }
    }
    return first;
}

void write_header(std::ostream& out) {
    out << "$version tvcard simulated card trace $end\n";
    out << "$timescale 100 ns $end\n";
    out << "$scope module card $end\n";
    out << "$scope module i2c $end\n";
    for (int s = kScl; s < kFirstGpio; ++s)
        out << "$var wire 1 " << signal_id(s) << ' ' << signal_name(s) << " $end\n";
    out << "$upscope $end\n";
    out << "$scope module gpio $end\n";
    for (int s = kFirstGpio; s < kSignalCount; ++s)
        out << "$var wire 1 " << signal_id(s) << ' ' << signal_name(s) << " $end\n";
    out << "$upscope $end\n";
    out << "$upscope $end\n";
    out << "$enddefinitions $end\n";
}

} // namespace

void write_vcd_trace(std::ostream& out, const TraceRecorder& trace, const VcdOptions& options) {
    std::vector<Change> changes;
    BusPainter painter(changes);
    paint_bus(trace, painter);
    std::vector<char> levels(kSignalCount, '1'); // an idle bus: both lines high
    const std::vector<char> gpio = paint_gpio(trace, options, changes);
    std::copy(gpio.begin(), gpio.end(), levels.begin() + kFirstGpio);

    write_header(out);
    out << "#0\n$dumpvars\n";
    for (int s = 0; s < kSignalCount; ++s)
        out << levels[s] << signal_id(s) << '\n';
    out << "$end\n";

    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change& a, const Change& b) { return a.time < b.time; });
    hk::VirtualTime written = 0;
    hk::VirtualTime last = 0;
    for (const Change& change : changes) {
        if (levels[change.signal] == change.value)
            continue;
        levels[change.signal] = change.value;
        if (change.time != written) {
            out << '#' << change.time << '\n';
            written = change.time;
        }
        out << change.value << signal_id(change.signal) << '\n';
        last = change.time;
    }
    // A last timestamp a little after the last change, so that viewers show
    // the lines settled and decoders see the final stop complete.
    out << '#' << (last + 10 * hk::kMicrosecond) << '\n';
}

} // namespace card
