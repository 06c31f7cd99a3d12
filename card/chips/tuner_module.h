// The model of the card's 1236D-class tuner module: a PLL synthesizer and RF
// front end at one bus address (0xC2 in write form unless set otherwise).
//
// What it takes: a write transaction of four bytes, in this order
//     divider bits 15-8, divider bits 7-0, control byte, band byte.
// The module latches the divider once both its bytes are in and the control
// and band bytes as a pair, when the transaction ends; bytes past the fourth
// are not acknowledged.
// - The local oscillator runs at divider x 62.5 kHz (`step`).
// - Control byte bit 6 is the charge pump: set (0xCE) the loop settles fast
//   (`fast_lock_time`), clear (0x8E) slowly but finely (`slow_lock_time`).
// - Band byte: bits 4-7 select the oscillator band (0xA0 low, 0x90 mid, 0x30
//   high); bit 0 the RF input (1 the outside connector, 0 the inside one);
//   bit 1 the IF path (1 the TV/analog path, 0 the digital path).
// A write that moves the oscillator (a new divider or another band) restarts
// the settling from the end of its transaction, with the settling time of its
// charge pump when the band's oscillator covers the new frequency and
// `off_band_lock_time` (never, by default) when it does not. A write that
// keeps divider and band (the driver's second write, which only lowers the
// charge pump) leaves the loop as it was.
//
// What it answers: every byte read is the status byte
//     bit 6 (0x40)  the PLL is locked
//     bits 0-2      the AFC window: where the received station's carrier lies
//                   against the frequency tuned, in 62.5 kHz steps rounded to
//                   the nearest:  0 two steps or more below, 1 one step below,
//                   2 on frequency (within half a step), 3 one step above,
//                   4 two steps or more above.
//                   With no station received (nothing there, or the loop not
//                   yet locked) the discriminator rests at its centre: 2.
//     other bits    0
//
// What it receives: the tuned frequency in the channel plan's terms is, on the
// analog path, LO - 45.75 MHz (the visual carrier sits at the analog IF) and,
// on the digital path, LO - 44 MHz - 1.75 MHz (the middle of the channel sits
// at the digital IF; the driver's 1.753 MHz lands on the same divider). Once
// locked it receives the on-air station of its selected connector nearest to
// that frequency within `capture_range`, and reports how well (level and
// signal to noise at the connector, the offset, whether the station's
// modulation suits the path) for the demodulator model and tvcard.
//
// Hardware has no threads: the model reads hk::now() when it is accessed.
#pragma once

#include "card/air/air.h"
#include "card/bus/i2c_device.h"
#include "card/short_lock.h"

#include "platform/kernel/hk_core.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace card {

enum class SignalPath { Analog, Digital };

// "analog", "digital".
std::string_view signal_path_name(SignalPath path);

// One oscillator band: the band-byte bits that select it and the oscillator
// frequencies it covers.
struct TunerBand {
    const char* name;
    std::uint8_t select;
    std::uint32_t lo_min;
    std::uint32_t lo_max;
};

inline constexpr std::uint8_t kBandSelectMask = 0xF0;
inline constexpr std::uint8_t kBandOutsideInput = 0x01;
inline constexpr std::uint8_t kBandAnalogPath = 0x02;
inline constexpr std::uint8_t kControlChargePump = 0x40;
inline constexpr std::uint8_t kStatusLocked = 0x40;
inline constexpr std::uint8_t kStatusAfcMask = 0x07;
inline constexpr std::uint8_t kAfcOnFrequency = 2;

struct TunerModuleSettings {
    std::uint8_t address = 0xC2;
    // A TV-only module: one antenna input (taken as the outside connector)
    // and the analog IF path alone, so band byte bits 0 and 1 select nothing.
    bool tv_only = false;
    hk::VirtualTime fast_lock_time = 5 * hk::kMillisecond;
    hk::VirtualTime slow_lock_time = 30 * hk::kMillisecond;
    // Settling when the selected band cannot reach the frequency; none: never locks.
    std::optional<hk::VirtualTime> off_band_lock_time;
    std::uint32_t analog_if = 45'750'000;
    std::uint32_t digital_if = 44'000'000;
    // From the channel-plan frequency up to the middle of a digital channel.
    std::uint32_t digital_centre_offset = 1'750'000;
    // The divider's step, and the AFC window's.
    std::uint32_t step = 62'500;
    // A station farther than this from the tuned frequency is not received.
    std::uint32_t capture_range = 500'000;
    // The bands overlap, so that both of the driver's band splits (453 MHz in
    // ATSC mode, 454 MHz in TV mode) land inside the band they choose.
    std::array<TunerBand, 3> bands{{
        {"low", 0xA0, 95'000'000, 215'000'000},
        {"mid", 0x90, 195'000'000, 510'000'000},
        {"high", 0x30, 490'000'000, 870'000'000},
    }};
};

// One PLL write as the module latched it.
struct PllWrite {
    hk::VirtualTime time = 0; // the end of its transaction
    std::array<std::uint8_t, 4> bytes{};
    std::uint16_t divider = 0;
    std::uint8_t control = 0;
    std::uint8_t band = 0;
};

// What the module receives at one moment.
struct Reception {
    bool programmed = false; // a divider has been written
    bool locked = false;
    Connector connector = Connector::Inside;
    SignalPath path = SignalPath::Digital;
    std::uint32_t lo_frequency = 0;
    // The channel-plan frequency the oscillator puts at the path's IF (may be
    // negative for an oscillator below the IF).
    std::int64_t tuned_frequency = 0;
    std::optional<Station> station;
    std::int64_t offset_hz = 0; // the station's frequency less the tuned one
    double level_dbmv = 0;
    double snr_db = 0;
    bool path_matches = false; // analog station on the analog path, digital on the digital one
    std::uint8_t afc_window = kAfcOnFrequency;
};

class TunerModule : public I2cDevice {
  public:
    explicit TunerModule(std::shared_ptr<const Air> air, TunerModuleSettings settings = {});

    std::string name() const override { return "tuner module"; }
    bool on_start(bool read) override;
    bool on_write(std::uint8_t byte) override;
    std::uint8_t on_read(bool master_acks) override;
    void on_stop() override;

    const TunerModuleSettings& settings() const { return settings_; }
    std::uint8_t address() const { return settings_.address; }
    void set_air(std::shared_ptr<const Air> air);
    std::shared_ptr<const Air> air() const;

    // The last complete PLL write (all four bytes), and how many there were.
    std::optional<PllWrite> last_pll_write() const;
    unsigned pll_write_count() const;
    std::uint16_t divider() const;
    std::uint32_t lo_frequency() const;
    // When the loop locks (or locked) after the write that last moved it;
    // none before the first divider and when it never will.
    std::optional<hk::VirtualTime> lock_time() const;
    bool locked_at(hk::VirtualTime time) const;
    std::uint8_t status_at(hk::VirtualTime time) const;
    Reception reception_at(hk::VirtualTime time) const;
    Reception reception() const { return reception_at(hk::now()); }
    // The same without copying the station: `use` gets the reception with its
    // `station` left empty, and the station received (null when none) in
    // place in the module's air. Both are valid only during the call, which
    // runs under the module's lock, so `use` must not call the module. For
    // readers at every bus byte, such as the demodulator's input.
    template <class Use>
    decltype(auto) with_reception_at(hk::VirtualTime time, Use&& use) const {
        std::lock_guard lock(mutex_);
        const ReceptionKept& kept = kept_reception(time);
        return use(static_cast<const Reception&>(kept.seen), kept.station);
    }
    // The same, with how long the answer holds: `use` gets, besides, the
    // first time after `time` at which the reception may differ; it holds
    // until then unless changes() moves first.
    template <class Use>
    decltype(auto) with_reception_held(hk::VirtualTime time, Use&& use) const {
        std::lock_guard lock(mutex_);
        const ReceptionKept& kept = kept_reception(time);
        return use(static_cast<const Reception&>(kept.seen), kept.station, kept.until);
    }
    // Moves at every change after which a reception given may no longer hold
    // to its end: a latched write, another air.
    const std::atomic<std::uint64_t>& changes() const { return changes_; }

  private:
    // The members below run with mutex_ held.
    void latch(hk::VirtualTime time);
    std::uint32_t lo_frequency_of(std::uint16_t divider) const;
    std::optional<hk::VirtualTime> settling(std::uint8_t control, std::uint8_t band,
                                            std::uint32_t lo) const;
    const TunerBand* band_of(std::uint8_t band) const;
    bool is_locked(hk::VirtualTime time) const;
    std::uint8_t status_of(hk::VirtualTime time) const;
    Reception receive(hk::VirtualTime time) const;
    // Fills `seen` but for its station, and returns the station received.
    const Station* receive_in_place(hk::VirtualTime time, Reception& seen) const;
    struct ReceptionKept;
    // What is received at `time`, worked out anew only when the kept answer
    // no longer holds; valid until the module changes.
    const ReceptionKept& kept_reception(hk::VirtualTime time) const;
    // The same worked out anew; `until` is lowered to the first time after
    // `time` at which the answer may differ.
    const Station* work_out_reception(hk::VirtualTime time, Reception& seen,
                                      hk::VirtualTime* until) const;
    // Fills what `seen` says of the module itself and returns the station it
    // receives, none when it receives nothing.
    const Station* receiving(hk::VirtualTime time, Reception& seen) const;
    const Station* station_near(Connector connector, std::uint32_t frequency,
                                hk::VirtualTime time) const;
    std::uint8_t afc_window(std::int64_t offset_hz) const;

    const TunerModuleSettings settings_;
    // Taken at every bus byte to the module and by the demodulator's input
    // at every byte to the demodulator, and held only while the module works
    // an answer out: a short lock. Nothing called under it comes back.
    mutable ShortLock mutex_;
    std::shared_ptr<const Air> air_;

    // The transaction under way.
    bool writing_ = false;
    std::array<std::uint8_t, 4> incoming_{};
    unsigned incoming_count_ = 0;

    // The latched registers.
    bool programmed_ = false;
    std::uint16_t divider_ = 0;
    std::uint8_t control_ = 0;
    std::uint8_t band_ = 0;
    std::optional<hk::VirtualTime> lock_time_;
    std::optional<PllWrite> last_write_;
    unsigned write_count_ = 0;

    // The drivers read the module (and the demodulator its output) at every
    // byte, so the search of the air for the station received is kept until
    // the tuning, the air, or the set of stations on the air changes: the
    // answer holds from `from` to just before `until`, the disappearances
    // around the time it was sought. Levels are still taken at each reading,
    // so a fade is seen as it goes.
    struct StationLookup {
        bool valid = false;
        unsigned air_generation = 0;
        unsigned write_count = 0;
        Connector connector = Connector::Inside;
        std::uint32_t frequency = 0;
        hk::VirtualTime from = 0;
        hk::VirtualTime until = 0;
        const Station* station = nullptr;
    };
    unsigned air_generation_ = 0;
    mutable StationLookup lookup_;

    // What the module receives, asked at every bus byte, is kept for as long
    // as nothing it depends on changes: the latched registers (`latches_`
    // counts their changes), the air, and the time, up to the lock, the
    // station search's span, and the start or end of a fade.
    struct ReceptionKept {
        bool valid = false;
        unsigned air_generation = 0;
        unsigned latches = 0;
        hk::VirtualTime from = 0;
        hk::VirtualTime until = 0;
        Reception seen; // its station left empty
        const Station* station = nullptr;
    };
    unsigned latches_ = 0;
    mutable ReceptionKept kept_;
    std::atomic<std::uint64_t> changes_{0};
};

} // namespace card
