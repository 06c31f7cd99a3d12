// The bus trace as a session records it: the card keeps every record, and
// the session remembers the stretches (by sequence number) during which its
// recording was on. Saving writes only the records of those stretches, so
// "trace off", a noisy scan, "trace on" leaves the scan out of the file.
// Recording is on from the card's power-up.
#pragma once

#include "card/card.h"
#include "card/trace/trace_recorder.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tvcard {

class TraceRecording {
  public:
    bool on() const { return !stretches_.empty() && !stretches_.back().last; }
    // From the card's next record on; nothing when already on.
    void start(const card::TraceRecorder& trace);
    // Up to the card's last record; nothing when already off.
    void stop(const card::TraceRecorder& trace);

    // The card's records inside the stretches, in their order, numbered anew
    // (accesses keep pointing at their transactions).
    std::unique_ptr<card::TraceRecorder> recorded(const card::TraceRecorder& trace) const;
    // How many I2C transactions and GPIO operations recorded() would keep,
    // counted in place.
    struct Counts {
        std::size_t transactions = 0;
        std::size_t gpio = 0;
    };
    Counts counts(const card::TraceRecorder& trace) const;
    // The GPIO levels when the first stretch began: the card's power-up
    // levels, or what the last GPIO operation before it left.
    ULONG levels_at_start(const card::Card& card) const;

    // Writes the recorded stretches in the format the name asks for (.txt with
    // the demodulator's register accesses named, .jsonl, .vcd). Throws
    // card::TraceFileError naming the file.
    void save(const std::string& path, const card::Card& card) const;

  private:
    struct Stretch {
        std::uint64_t after = 0;           // records with a greater seq ...
        std::optional<std::uint64_t> last; // ... up to this one; open while on
    };
    bool inside(std::uint64_t seq) const;

    std::vector<Stretch> stretches_{Stretch{}};
};

} // namespace tvcard
