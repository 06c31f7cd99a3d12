// What the demodulator chip on the card shows, read the way a person with a
// probe on the card would read it: its lock, its latched quality, the errors
// it counted, the channel set-up held in its registers; and, from the bus
// trace, when the driver first heard it report lock and how many segment
// errors the driver read out. None of this goes through the driver.
#pragma once

#include "card/chips/demod_chip.h"
#include "card/trace/trace_recorder.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tvcard {

struct DemodReading {
    hk::VirtualTime time = 0;
    std::string state; // the chip's own summary: "running, locked", "in reset" ...
    bool locked = false;
    std::string modulation;           // the family its mode register selects: "8VSB", "none"
    std::string program;              // the start program it recognized
    std::uint16_t quality_raw = 0;    // 0x5A-0x5B as last latched: an error power, lower is better
    std::uint16_t equalizer_word = 0; // 0x42-0x43
    bool cochannel_filter = false;    // the co-channel rejection filter is loaded (0x08-0x18)
    bool shifted_taps = false;        // 0x44 bit 4
    std::uint64_t errors_pending = 0; // counted since the driver's last read of 0xD4

    bool operator==(const DemodReading&) const = default;
};

DemodReading read_demod(const card::DemodChip& chip);
// Only the time, the lock and the latched quality, the rest left as a
// default reading has it: what a watch's line, table row and chart show,
// at every poll, without the chip's summary and names.
DemodReading read_demod_lock_and_quality(const card::DemodChip& chip);

// Signal to noise the latched quality stands for (the chip's quality is an
// error power that falls tenfold per 10 dB), and a 0..100 score from it; 0
// without lock.
double quality_snr_db(std::uint16_t quality_raw);
int reception_score(const DemodReading& reading);

// The demodulator's lock reports the driver read from the bus since a mark:
// every read of the 8VSB lock register (0x5E) or the QAM lock register
// (0xB1), with whether it said locked.
struct LockReport {
    hk::VirtualTime time = 0;
    bool locked = false;
};
struct DemodBusView {
    std::vector<LockReport> lock_reports;
    std::uint64_t errors_read = 0; // sum of the error counts (0xD4) the driver read
    // The driver's first quality latch (0x38 written to 0x57): tracking has begun.
    std::optional<hk::VirtualTime> first_quality_latch;
    std::size_t accesses = 0;
};
// Accesses in transactions after `after_mark` that began at or after `from`.
DemodBusView demod_bus_view(const card::TraceRecorder& trace, std::uint64_t after_mark,
                            hk::VirtualTime from = 0);
std::optional<hk::VirtualTime> first_lock_report(const DemodBusView& view);

// The same view for a reader that looks again and again (a wait for lock
// every few milliseconds): each look decodes only the transactions begun
// since the one before and folds them in, so the wait costs each access
// once, and the trace need keep only what has not been folded in yet (the
// fold keeps that itself). A transaction still going at a look is read as
// far as it has come, as demod_bus_view reads it, and again at the next.
class DemodBusFold {
  public:
    DemodBusFold(const card::TraceRecorder& trace, std::uint64_t after_mark, hk::VirtualTime from);
    // What demod_bus_view(trace, after_mark, from) gives now; it holds until
    // the next look.
    const DemodBusView& look();

  private:
    const card::TraceRecorder& trace_;
    std::uint64_t after_seq_; // the last transaction folded in, or the mark
    hk::VirtualTime from_;
    hk::VirtualTime next_from_; // where the transactions not yet folded in begin
    card::DemodAccessDecoder decoder_;
    DemodBusView view_;
    DemodBusView open_view_; // view_ with the open transaction read as far as it has come
    card::TraceKeep keep_;
};

nlohmann::json reading_json(const DemodReading& reading);
// "Demodulator at 14 (read on the card): locked, 8VSB ..." one field a line.
std::string reading_text(const DemodReading& reading);

} // namespace tvcard
