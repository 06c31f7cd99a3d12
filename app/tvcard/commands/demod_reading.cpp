#include "app/tvcard/commands/demod_reading.h"

#include "app/tvcard/output/records.h"

#include "card/chips/demod_chip_registers.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tvcard {

namespace {

std::uint16_t word_at(const card::DemodChip& chip, std::uint8_t reg) {
    return static_cast<std::uint16_t>(chip.stored(reg) << 8 | chip.stored(reg + 1));
}

std::string hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

std::string one_decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

bool is_lock_register(std::uint8_t reg) {
    return reg == card::demod_reg::kVsbLock || reg == card::demod_reg::kQamLock;
}

using Access = card::DemodAccessDecoder::Access;

bool says_locked(const Access& access) {
    if (access.size == 0)
        return false;
    if (access.reg == card::demod_reg::kVsbLock)
        return (access.bytes[0] & card::kVsbLockBits) == card::kVsbLockBits;
    return (access.bytes[0] & card::kQamLockBit) != 0;
}

} // namespace

DemodReading read_demod(const card::DemodChip& chip) {
    const card::DemodStatus status = chip.status();
    DemodReading r;
    r.time = hk::now();
    r.locked = status.verdict.locked;
    r.state = chip.state_text();
    r.modulation = std::string(card::demod_family_name(status.family));
    r.program = std::string(card::demod_program_name(status.program));
    r.quality_raw = word_at(chip, card::demod_reg::kQuality);
    r.equalizer_word = word_at(chip, card::demod_reg::kEqualizerWord);
    r.cochannel_filter = status.cochannel_filter;
    r.shifted_taps = (chip.stored(card::demod_reg::kTapLayout) & 0x10) != 0;
    r.errors_pending = status.pending_errors;
    return r;
}

DemodReading read_demod_lock_and_quality(const card::DemodChip& chip) {
    DemodReading r;
    r.time = hk::now();
    r.locked = chip.status().verdict.locked;
    r.quality_raw = word_at(chip, card::demod_reg::kQuality);
    return r;
}

double quality_snr_db(std::uint16_t quality_raw) {
    // 1024 at 27 dB, the chip's reference point; 0 would be a perfect signal.
    const double raw = std::max<double>(quality_raw, 1.0);
    return 27.0 - 10.0 * std::log10(raw / 1024.0);
}

int reception_score(const DemodReading& reading) {
    if (!reading.locked)
        return 0;
    // 15 dB is about where 8VSB starts to lock, 35 dB a perfect picture.
    const double score = (quality_snr_db(reading.quality_raw) - 15.0) / 20.0 * 100.0;
    return static_cast<int>(std::lround(std::clamp(score, 0.0, 100.0)));
}

namespace {

void fold_in(DemodBusView& view, const Access& access) {
    ++view.accesses;
    if (access.write && access.acknowledged && access.reg == card::demod_reg::kQualitySelect &&
        access.size != 0 && access.bytes[0] == card::kQualityLatchCommand &&
        !view.first_quality_latch)
        view.first_quality_latch = access.time;
    if (access.write || !access.acknowledged)
        return;
    if (is_lock_register(access.reg))
        view.lock_reports.push_back({access.time, says_locked(access)});
    else if (access.reg == card::demod_reg::kErrorCount && access.size != 0)
        view.errors_read += access.bytes[0];
}

// Each access in place: a scan's waits read hundreds of thousands of them.
void fold_in(DemodBusView& view, card::DemodAccessDecoder& decoder,
             const card::I2cTransactionRecord& t) {
    decoder.visit(t, [&view](const Access& access) { fold_in(view, access); });
}

} // namespace

DemodBusView demod_bus_view(const card::TraceRecorder& trace, std::uint64_t after_mark,
                            hk::VirtualTime from) {
    DemodBusView view;
    card::DemodAccessDecoder decoder;
    trace.visit_transactions_to(
        card::kDemodAddress, after_mark, from,
        [&](const card::I2cTransactionRecord& t) { fold_in(view, decoder, t); });
    return view;
}

DemodBusFold::DemodBusFold(const card::TraceRecorder& trace, std::uint64_t after_mark,
                           hk::VirtualTime from)
    : trace_(trace), after_seq_(after_mark), from_(from), next_from_(from), keep_(trace, from) {}

const DemodBusView& DemodBusFold::look() {
    // On a bus only one transaction is open at a time, the last begun: it is
    // read as far as it has come into a view of its own, and again next time.
    std::optional<hk::VirtualTime> open_since;
    trace_.visit_transactions_to(card::kDemodAddress, after_seq_, from_,
                                 [&](const card::I2cTransactionRecord& t) {
                                     if (t.end == card::TransactionEnd::Open) {
                                         open_since = t.time;
                                         open_view_ = view_;
                                         card::DemodAccessDecoder decoder = decoder_;
                                         fold_in(open_view_, decoder, t);
                                         return;
                                     }
                                     fold_in(view_, decoder_, t);
                                     after_seq_ = t.seq;
                                     // The next one on the bus begins after this one ends.
                                     next_from_ = std::max(next_from_, t.end_time);
                                 });
    keep_.move_to(open_since ? *open_since : next_from_);
    return open_since ? open_view_ : view_;
}

std::optional<hk::VirtualTime> first_lock_report(const DemodBusView& view) {
    for (const LockReport& report : view.lock_reports)
        if (report.locked)
            return report.time;
    return std::nullopt;
}

// Member by member: a braced list of pairs builds each pair as an array
// first, and a scan and a watch make one reading a channel or a poll.
nlohmann::json reading_json(const DemodReading& r) {
    nlohmann::json j = nlohmann::json::object();
    j["time_100ns"] = r.time;
    j["state"] = r.state;
    j["locked"] = r.locked;
    j["modulation"] = r.modulation;
    j["program"] = r.program;
    j["quality_raw"] = r.quality_raw;
    j["quality_snr_db"] = std::round(quality_snr_db(r.quality_raw) * 10.0) / 10.0;
    j["score"] = reception_score(r);
    j["equalizer_word"] = r.equalizer_word;
    nlohmann::json& flags = j["flags"];
    flags["cochannel_filter"] = r.cochannel_filter;
    flags["shifted_taps"] = r.shifted_taps;
    j["errors_pending"] = r.errors_pending;
    return j;
}

std::string reading_text(const DemodReading& r) {
    std::string text = "Demodulator at 0x0A (14), read on the card: " + r.state + "\n";
    text += field_line("Modulation", r.modulation + " (" + r.program + ")");
    text += field_line("Quality", hex4(r.quality_raw) + " (about " +
                                      one_decimal(quality_snr_db(r.quality_raw)) +
                                      " dB SNR), score " + std::to_string(reception_score(r)));
    text += field_line("EqualizerWord", hex4(r.equalizer_word) + " (0x42-0x43)");
    text += field_line(
        "Flags", std::string(r.cochannel_filter ? "co-channel filter" : "no co-channel filter") +
                     ", " + (r.shifted_taps ? "shifted taps" : "centred taps"));
    text += field_line("ErrorsPending", std::to_string(r.errors_pending));
    return text;
}

} // namespace tvcard
