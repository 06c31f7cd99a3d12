// What the demodulator model is given: the signal that the tuner module
// delivers on its digital path, and the settings that make the chip's timing,
// thresholds and randomness. The card (or a test) supplies the signal through a
// callback that the chip calls at each register access, so that a station that
// fades at a given virtual time is seen fading then.
#pragma once

#include "platform/kernel/hk_core.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace card {

// The demodulator's bus address (write form).
inline constexpr std::uint8_t kDemodAddress = 0x14;

enum class DemodModulation { None, Analog, Vsb8, Qam64, Qam256 };

std::string_view demod_modulation_name(DemodModulation modulation);

// One echo of the main path.
struct DemodEcho {
    double delay_us = 0.0;  // after the main path; negative for a pre-echo
    double amplitude = 0.0; // relative to the main path, linear (0.5 is -6 dB)
    bool moving = false;    // a moving reflector: its phase turns from one look to the next

    bool operator==(const DemodEcho&) const = default;
};

// The echoes of a station, in order. The chip is given its input at every bus
// byte, and stations have few echoes: up to `kInline` of them are held in
// place, without an allocation; more go to the heap, all together.
class DemodEchoes {
  public:
    static constexpr std::size_t kInline = 4;

    DemodEchoes() = default;
    DemodEchoes(std::initializer_list<DemodEcho> echoes) {
        for (const DemodEcho& echo : echoes)
            push_back(echo);
    }
    DemodEchoes(const std::vector<DemodEcho>& echoes) {
        for (const DemodEcho& echo : echoes)
            push_back(echo);
    }

    void push_back(const DemodEcho& echo) {
        if (size_ < kInline) {
            in_place_[size_++] = echo;
            return;
        }
        if (size_ == kInline)
            spilled_.assign(in_place_.begin(), in_place_.end());
        spilled_.push_back(echo);
        ++size_;
    }
    void clear() {
        size_ = 0;
        spilled_.clear();
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const DemodEcho* data() const { return size_ <= kInline ? in_place_.data() : spilled_.data(); }
    const DemodEcho* begin() const { return data(); }
    const DemodEcho* end() const { return data() + size_; }
    const DemodEcho& operator[](std::size_t i) const { return data()[i]; }
    const DemodEcho& front() const { return data()[0]; }

    friend bool operator==(const DemodEchoes& a, const DemodEchoes& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

  private:
    std::size_t size_ = 0;
    std::array<DemodEcho, kInline> in_place_{};
    std::vector<DemodEcho> spilled_; // all of them, once there are more than kInline
};

// The signal at the demodulator's input at the tuned frequency and connector.
struct DemodInput {
    bool present = false; // a station reaches the digital path at all
    DemodModulation modulation = DemodModulation::None;
    double snr_db = 0.0; // signal to noise (and interference) at the input
    DemodEchoes echoes;
    bool cochannel = false; // an analog station on the same channel interferes
};

using DemodInputSource = std::function<DemodInput()>;

// An answer of a source that knows how long it holds: `input` is the signal
// from the time asked up to just before `until`, as long as nothing upstream
// changes meanwhile.
struct DemodHeldInput {
    DemodInput input;
    hk::VirtualTime until = 0;
};

// A source that says how long its answers hold, so that the chip, asked at
// every bus byte, calls it again only when the answer may have changed: once
// `until` is reached, or once `changes` (when given) has moved since the
// answer. The source bumps `changes` whenever what it answered may no longer
// hold (a retune, other stations on the air); the chip reads it before each
// call, so a change that comes during a call is never missed.
struct DemodInputFeed {
    std::function<DemodHeldInput(hk::VirtualTime now)> read;
    const std::atomic<std::uint64_t>* changes = nullptr;
};

struct DemodChipSettings {
    // After the reset line is released the chip's oscillator needs this long
    // before the chip answers on the bus.
    hk::VirtualTime wake_time = 10 * hk::kMillisecond;

    // Lowest signal to noise at which each modulation locks, in dB.
    double vsb_threshold_db = 15.2;
    double qam64_threshold_db = 22.0;
    double qam256_threshold_db = 28.0;

    // Lock comes this long after the soft reset that began the program, and
    // not before the program switched acquisition to run. The carrier and
    // symbol loops pull in while the program steps them, so a program that
    // suits the signal has lock when it ends.
    hk::VirtualTime vsb_lock_time = 15 * hk::kMillisecond;
    hk::VirtualTime qam_lock_time = 20 * hk::kMillisecond;
    // A signal less than `marginal_margin_db` above its threshold takes up to
    // `marginal_lock_extra` longer, the more the closer it is.
    double marginal_margin_db = 3.0;
    hk::VirtualTime marginal_lock_extra = 200 * hk::kMillisecond;

    // How far the rate word may be off the modulation's own word, in parts per million.
    double rate_tolerance_ppm = 50.0;

    // A moving echo under an equalizer word that does not suit it: the lock
    // drops for `dropout_length` at the end of every `dropout_period` counted
    // from the lock.
    hk::VirtualTime dropout_period = 3 * hk::kSecond;
    hk::VirtualTime dropout_length = 400 * hk::kMillisecond;
    // Weaker moving echoes than this do not disturb the lock.
    double moving_echo_min_amplitude = 0.1;

    // Segment errors per second: this many at the threshold, ten times fewer
    // for every `error_decade_db` above it; every segment (about 12935 a
    // second) when the chip runs without lock.
    double errors_per_second_at_threshold = 600.0;
    double error_decade_db = 1.0;
    double unlocked_errors_per_second = 12935.0;

    // Raw quality (an error power, lower is better): `quality_reference_raw`
    // at `quality_reference_db`, tenfold per 10 dB, jittered by up to
    // `quality_jitter` of itself.
    double quality_reference_db = 27.0;
    double quality_reference_raw = 1024.0;
    double quality_jitter = 0.02;

    // Equalizer taps: the main path straddles positions 43 and 44; an echo of
    // amplitude 1 is `echo_reference` at its position, `taps_per_us` positions
    // per microsecond of delay (the 8VSB symbol rate). Every tap jitters by up
    // to `tap_noise_at_reference` at `tap_noise_reference_db`, more as the
    // signal gets noisier (nothing above about 35 dB).
    int main_tap_43 = 512;
    int main_tap_44 = 1024;
    int echo_reference = 1024;
    double taps_per_us = 10.762238;
    double tap_noise_reference_db = 30.0;
    double tap_noise_at_reference = 1.0;

    std::uint64_t seed = 0x1236D0014ull;
};

} // namespace card
