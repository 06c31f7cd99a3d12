#include "card/chips/tuner_module.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace card {

std::string_view signal_path_name(SignalPath path) {
    return path == SignalPath::Analog ? "analog" : "digital";
}

TunerModule::TunerModule(std::shared_ptr<const Air> air, TunerModuleSettings settings)
    : settings_(std::move(settings)), air_(std::move(air)) {}

void TunerModule::set_air(std::shared_ptr<const Air> air) {
    std::lock_guard lock(mutex_);
    air_ = std::move(air);
    ++air_generation_;
    changes_.fetch_add(1, std::memory_order_release);
}

std::shared_ptr<const Air> TunerModule::air() const {
    std::lock_guard lock(mutex_);
    return air_;
}

bool TunerModule::on_start(bool read) {
    std::lock_guard lock(mutex_);
    writing_ = !read;
    incoming_count_ = 0;
    return true;
}

bool TunerModule::on_write(std::uint8_t byte) {
    std::lock_guard lock(mutex_);
    if (incoming_count_ >= incoming_.size())
        return false;
    incoming_[incoming_count_++] = byte;
    return true;
}

std::uint8_t TunerModule::on_read(bool) {
    std::lock_guard lock(mutex_);
    return status_of(hk::now());
}

void TunerModule::on_stop() {
    std::lock_guard lock(mutex_);
    if (writing_)
        latch(hk::now());
    writing_ = false;
    incoming_count_ = 0;
}

// The end of a write transaction: what came in takes effect.
void TunerModule::latch(hk::VirtualTime time) {
    if (incoming_count_ < 2)
        return;
    const std::uint16_t divider = static_cast<std::uint16_t>((incoming_[0] << 8) | incoming_[1]);
    const bool full = incoming_count_ == incoming_.size();
    const std::uint8_t control = full ? incoming_[2] : control_;
    const std::uint8_t band = full ? incoming_[3] : band_;

    ++latches_;
    changes_.fetch_add(1, std::memory_order_release);
    const bool moves = !programmed_ || divider != divider_ ||
                       (band & kBandSelectMask) != (band_ & kBandSelectMask);
    programmed_ = true;
    divider_ = divider;
    control_ = control;
    band_ = band;
    if (moves) {
        const auto settle = settling(control, band, lo_frequency_of(divider));
        lock_time_ = settle ? std::optional<hk::VirtualTime>(time + *settle) : std::nullopt;
    }

    if (full) {
        PllWrite write;
        write.time = time;
        write.bytes = incoming_;
        write.divider = divider;
        write.control = control;
        write.band = band;
        last_write_ = write;
        ++write_count_;
    }
}

std::uint32_t TunerModule::lo_frequency_of(std::uint16_t divider) const {
    return static_cast<std::uint32_t>(divider) * settings_.step;
}

const TunerBand* TunerModule::band_of(std::uint8_t band) const {
    for (const TunerBand& b : settings_.bands) {
        if (b.select == (band & kBandSelectMask))
            return &b;
    }
    return nullptr;
}

// How long the loop takes to settle on `lo`; none when it cannot.
std::optional<hk::VirtualTime> TunerModule::settling(std::uint8_t control, std::uint8_t band,
                                                     std::uint32_t lo) const {
    const TunerBand* selected = band_of(band);
    const bool reaches = selected != nullptr && lo >= selected->lo_min && lo <= selected->lo_max;
    if (!reaches)
        return settings_.off_band_lock_time;
    return (control & kControlChargePump) ? settings_.fast_lock_time : settings_.slow_lock_time;
}

bool TunerModule::is_locked(hk::VirtualTime time) const {
    return programmed_ && lock_time_ && time >= *lock_time_;
}

std::uint8_t TunerModule::status_of(hk::VirtualTime time) const {
    // Read in place: the status byte, read at every request, needs two of
    // the kept answer's fields, not a copy of it.
    const ReceptionKept& kept = kept_reception(time);
    std::uint8_t status = kept.station ? kept.seen.afc_window : kAfcOnFrequency;
    if (kept.seen.locked)
        status |= kStatusLocked;
    return status;
}

std::uint8_t TunerModule::afc_window(std::int64_t offset_hz) const {
    const std::int64_t step = settings_.step;
    const std::int64_t magnitude = offset_hz < 0 ? -offset_hz : offset_hz;
    const std::int64_t steps = (magnitude + step / 2) / step;
    if (steps == 0)
        return kAfcOnFrequency;
    const std::uint8_t away = steps >= 2 ? 2 : 1;
    return static_cast<std::uint8_t>(offset_hz < 0 ? kAfcOnFrequency - away
                                                   : kAfcOnFrequency + away);
}

const Station* TunerModule::receiving(hk::VirtualTime time, Reception& seen) const {
    seen.programmed = programmed_;
    seen.locked = is_locked(time);
    seen.connector =
        settings_.tv_only || (band_ & kBandOutsideInput) ? Connector::Outside : Connector::Inside;
    seen.path =
        settings_.tv_only || (band_ & kBandAnalogPath) ? SignalPath::Analog : SignalPath::Digital;
    seen.lo_frequency = lo_frequency_of(divider_);
    seen.tuned_frequency = seen.path == SignalPath::Analog
                               ? std::int64_t(seen.lo_frequency) - settings_.analog_if
                               : std::int64_t(seen.lo_frequency) - settings_.digital_if -
                                     settings_.digital_centre_offset;
    if (!seen.locked || !air_ || seen.tuned_frequency <= 0 ||
        seen.tuned_frequency > std::int64_t(UINT32_MAX))
        return nullptr;
    return station_near(seen.connector, static_cast<std::uint32_t>(seen.tuned_frequency), time);
}

const Station* TunerModule::station_near(Connector connector, std::uint32_t frequency,
                                         hk::VirtualTime time) const {
    StationLookup& l = lookup_;
    if (l.valid && l.air_generation == air_generation_ && l.write_count == write_count_ &&
        l.connector == connector && l.frequency == frequency && time >= l.from && time < l.until)
        return l.station;

    l.valid = true;
    l.air_generation = air_generation_;
    l.write_count = write_count_;
    l.connector = connector;
    l.frequency = frequency;
    l.from = std::numeric_limits<hk::VirtualTime>::min();
    l.until = std::numeric_limits<hk::VirtualTime>::max();
    const std::uint32_t range = settings_.capture_range;
    // Only a station that could be received changes the answer when it leaves.
    for (const Station& station : air_->stations()) {
        const std::uint32_t away = station.frequency > frequency ? station.frequency - frequency
                                                                 : frequency - station.frequency;
        if (station.connector != connector || away > range || !station.disappears_at)
            continue;
        const hk::VirtualTime gone = *station.disappears_at;
        if (gone <= time && gone > l.from)
            l.from = gone;
        if (gone > time && gone < l.until)
            l.until = gone;
    }
    l.station = air_->nearest(connector, frequency, range, time);
    return l.station;
}

Reception TunerModule::receive(hk::VirtualTime time) const {
    Reception seen;
    if (const Station* station = receive_in_place(time, seen))
        seen.station = *station;
    return seen;
}

const Station* TunerModule::receive_in_place(hk::VirtualTime time, Reception& seen) const {
    const ReceptionKept& k = kept_reception(time);
    seen = k.seen;
    return k.station;
}

const TunerModule::ReceptionKept& TunerModule::kept_reception(hk::VirtualTime time) const {
    ReceptionKept& k = kept_;
    if (k.valid && k.air_generation == air_generation_ && k.latches == latches_ && time >= k.from &&
        time < k.until)
        return k;
    Reception seen;
    hk::VirtualTime until = std::numeric_limits<hk::VirtualTime>::max();
    const Station* station = work_out_reception(time, seen, &until);
    k.valid = true;
    k.air_generation = air_generation_;
    k.latches = latches_;
    k.from = time;
    k.until = until;
    k.seen = seen;
    k.station = station;
    return k;
}

const Station* TunerModule::work_out_reception(hk::VirtualTime time, Reception& seen,
                                               hk::VirtualTime* until) const {
    auto no_later_than = [until](hk::VirtualTime t) { *until = std::min(*until, t); };
    if (programmed_ && lock_time_ && time < *lock_time_)
        no_later_than(*lock_time_);
    // Stations only ever leave the air: nothing received stays so, and the
    // station received is so until it leaves.
    const Station* station = receiving(time, seen);
    if (station == nullptr)
        return nullptr;
    if (station->disappears_at)
        no_later_than(*station->disappears_at);
    if (const std::optional<Fade>& fade = station->fade) {
        // The level holds before the fade starts and after it has ended; in
        // between it is worked out at every reading.
        if (time < fade->at)
            no_later_than(fade->at);
        else if (fade->over > 0 && time - fade->at < fade->over)
            no_later_than(time + 1);
    }
    seen.offset_hz = std::int64_t(station->frequency) - seen.tuned_frequency;
    seen.level_dbmv = level_at(*station, time);
    seen.snr_db = snr_at(*station, time);
    seen.path_matches = is_digital(station->modulation) == (seen.path == SignalPath::Digital);
    seen.afc_window = afc_window(seen.offset_hz);
    return station;
}

std::optional<PllWrite> TunerModule::last_pll_write() const {
    std::lock_guard lock(mutex_);
    return last_write_;
}

unsigned TunerModule::pll_write_count() const {
    std::lock_guard lock(mutex_);
    return write_count_;
}

std::uint16_t TunerModule::divider() const {
    std::lock_guard lock(mutex_);
    return divider_;
}

std::uint32_t TunerModule::lo_frequency() const {
    std::lock_guard lock(mutex_);
    return lo_frequency_of(divider_);
}

std::optional<hk::VirtualTime> TunerModule::lock_time() const {
    std::lock_guard lock(mutex_);
    if (!programmed_)
        return std::nullopt;
    return lock_time_;
}

bool TunerModule::locked_at(hk::VirtualTime time) const {
    std::lock_guard lock(mutex_);
    return is_locked(time);
}

std::uint8_t TunerModule::status_at(hk::VirtualTime time) const {
    std::lock_guard lock(mutex_);
    return status_of(time);
}

Reception TunerModule::reception_at(hk::VirtualTime time) const {
    std::lock_guard lock(mutex_);
    return receive(time);
}

} // namespace card
