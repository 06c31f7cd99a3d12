// A day of ATSC reception in the parallel mode: the card's own tuner module
// and demodulator on an air whose stations fade, echo and go off the air, a
// tracking thread that follows them, an application thread that changes the
// channel about every quarter of an hour and another that reads the status every
// minute. Run under ThreadSanitizer it must report no race; the host kernel
// stops the run at a deadlock; every request must come back once, never two
// tracking threads may exist, and unloading must find nothing left.
#include "app/machine/card_chips.h"
#include "card/air/air.h"
#include "card/card.h"
#include "platform/kernel/debug/debug_log.h"
#include "platform/kernel/registry/device_registry.h"
#include "platform/kernel/hk_core.h"
#include "platform/kernel/registry/registry_tree.h"
#include "platform/loader/image.h"
#include "platform/streamclass/adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr hk::VirtualTime kMinute = 60 * hk::kSecond;
constexpr hk::VirtualTime kHour = 60 * kMinute;
constexpr hk::VirtualTime kDay = 24 * kHour;
constexpr hk::VirtualTime kChangeEvery = 15 * kMinute;
constexpr hk::VirtualTime kStatusEvery = kMinute;

constexpr ULONG kChannel14 = 471250000;
constexpr ULONG kChannel27 = 549250000;
constexpr ULONG kChannel45 = 657250000;

// The built-in air, made harder: channel 14 fades away over two hours from
// the twentieth, channel 27's echo moves, channel 45 leaves the air at 23 h.
// (A dead channel keeps the thread in acquisition, the bus's busiest work:
// the dead hours are kept few so that the day runs in minutes under
// ThreadSanitizer.)
std::shared_ptr<const card::Air> troubled_air() {
    std::vector<card::Station> stations = card::default_air().stations();
    for (card::Station& s : stations) {
        if (s.connector != card::Connector::Outside)
            continue;
        if (s.frequency == kChannel14)
            s.fade = card::Fade{20 * kHour, 2 * kHour, 40.0};
        if (s.frequency == kChannel27)
            for (card::Echo& e : s.echoes)
                e.moving = true;
        if (s.frequency == kChannel45)
            s.disappears_at = 23 * kHour;
    }
    return std::make_shared<const card::Air>(std::move(stations));
}

void sleep_for(hk::VirtualTime duration) {
    LARGE_INTEGER interval;
    interval.QuadPart = -duration;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

// What the debugger's output tells about the tracking threads, counted as it
// is printed (the log itself is cleared as the day goes on).
class TrackingWatch {
  public:
    void see(const hk::DebugRecord& r) {
        std::lock_guard lock(mutex_);
        most_threads_ = std::max(most_threads_, hk::live_thread_count());
        ++texts_[r.text];
        if (r.text == "DemodNxtWaveExit before KeWaitForSingleObject\n")
            wait_began_ = r.time;
        if (r.text == "DemodNxtWaveExit after KeWaitForSingleObject\n")
            longest_wait_ = std::max(longest_wait_, r.time - wait_began_);
    }
    std::size_t count(const std::string& text) const {
        std::lock_guard lock(mutex_);
        auto it = texts_.find(text);
        return it == texts_.end() ? 0 : it->second;
    }
    std::size_t most_threads() const {
        std::lock_guard lock(mutex_);
        return most_threads_;
    }
    hk::VirtualTime longest_wait() const {
        std::lock_guard lock(mutex_);
        return longest_wait_;
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::size_t> texts_;
    std::size_t most_threads_ = 0;
    hk::VirtualTime wait_began_ = 0;
    hk::VirtualTime longest_wait_ = 0;
};

class TrackingSoakTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hk::reset();
        hk::set_scheduling_mode(hk::SchedulingMode::Parallel);
        scope_ = std::make_unique<hk::ThreadScope>("status-reader");
        card_ = std::make_unique<card::Card>();
        chips_ = machine::add_card_chips(*card_, troubled_air());

        driver_key_ = hk::RegistryKey::create_root("0000");
        auto data = driver_key_->create_subkey("DriverData");
        data->set_dword("TunerType", 5);
        data->set_dword("TunerBrand", 6);
        data->set_dword("TunerI2CAddress", 0xC2);
        data->set_dword("TunerInput", 0);
        data->set_dword("TunerMode", KSPROPERTY_TUNER_MODE_ATSC);
        // A poll a second while tracking, as a setting allows.
        data->set_dword("TrackingTimeMilliSec", 1000);
        hk::bind_driver_key(card_->tuner_device(), driver_key_);
        hk::set_debug_sink([this](const hk::DebugRecord& r) { watch_.see(r); });
    }

    void TearDown() override {
        hk::set_debug_sink(nullptr);
        adapter_.reset();
        if (image_ && image_->loaded())
            image_->unload();
        hk::unbind_driver_key(card_->tuner_device());
        card_.reset();
        scope_.reset();
        hk::set_scheduling_mode(hk::SchedulingMode::Deterministic);
    }

    sc::Reply set_frequency(ULONG hz) {
        KSPROPERTY_TUNER_FREQUENCY_S property{}, data{};
        data.Frequency = hz;
        return adapter_->set_property(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, property, data);
    }

    std::unique_ptr<hk::ThreadScope> scope_;
    std::unique_ptr<card::Card> card_;
    machine::CardChips chips_;
    std::shared_ptr<hk::RegistryKey> driver_key_;
    std::shared_ptr<ldr::Image> image_;
    std::unique_ptr<sc::Adapter> adapter_;
    TrackingWatch watch_;
};

TEST_F(TrackingSoakTest, ADayOfChannelChangesOnAFadingAir) {
    image_ = ldr::Image::load("plimtor", ldr::LoadOptions{{"DebugLevel", 0}});
    sc::DeviceOptions options;
    options.lower_device = card_->tuner_device();
    options.name = "tuner";
    adapter_ = sc::Adapter::start(image_, options);
    ASSERT_EQ(adapter_->status(), STATUS_SUCCESS);

    // The application's channel changes, on a thread of their own.
    std::vector<NTSTATUS> changes;
    hk::SimThread changer("channel-changer", [&] {
        const ULONG channels[] = {kChannel14, kChannel27, kChannel45, kChannel27};
        for (std::size_t i = 0; hk::now() < kDay; ++i) {
            changes.push_back(set_frequency(channels[i % 4]).status);
            // A little off the quarter hour each time, so that the changes
            // meet the tracking thread at every step of its cycle.
            sleep_for(kChangeEvery + static_cast<hk::VirtualTime>(i % 7) * 311 * hk::kMillisecond);
        }
    });

    // The status, every minute, while the day goes by.
    std::map<NTSTATUS, std::size_t> status_replies;
    std::map<ULONG, std::size_t> strengths;
    for (hk::VirtualTime next = kStatusEvery; next <= kDay; next += kStatusEvery) {
        sleep_for(next - hk::now());
        KSPROPERTY_TUNER_STATUS_S property{}, data{};
        sc::Reply reply =
            adapter_->get_property(PROPSETID_TUNER, KSPROPERTY_TUNER_STATUS, property, data);
        ++status_replies[reply.status];
        ++strengths[data.SignalStrength];
        if (next % kHour == 0) {
            // A day of it would not fit: the counts are kept by the watch.
            hk::clear_debug_log();
            card_->trace().clear();
        }
    }
    changer.join();

    const std::size_t created =
        watch_.count("PsCreateSystemThread(): DemodTrackingThread successful\n");
    EXPECT_GE(changes.size(), static_cast<std::size_t>(kDay / kChangeEvery) - 1);
    EXPECT_EQ(std::count(changes.begin(), changes.end(), STATUS_SUCCESS),
              static_cast<std::ptrdiff_t>(changes.size()));
    EXPECT_EQ(created, changes.size()) << "every change started its thread";
    EXPECT_EQ(watch_.count("Demod Tracking Thread killed\n"), created - 1)
        << "and ended the one before";
    EXPECT_EQ(status_replies[STATUS_SUCCESS], static_cast<std::size_t>(kDay / kStatusEvery));
    EXPECT_EQ(status_replies.size(), 1u);
    EXPECT_GT(strengths[100], 0u) << "locked at times";
    EXPECT_GT(strengths[0], 0u) << "and not at others";
    EXPECT_EQ(strengths.size(), 2u);
    EXPECT_LE(watch_.most_threads(), 3u) << "two application threads and one tracking thread";
    EXPECT_EQ(adapter_->outstanding_requests(), 0u);

    EXPECT_EQ(adapter_->stop(), STATUS_SUCCESS);
    EXPECT_EQ(watch_.count("Demod Tracking Thread killed\n"), created);
    // The thread leaves a moment after it lets the stopper go.
    for (int wait = 0; wait < 1000 && hk::live_thread_count() > 1; ++wait)
        sleep_for(hk::kMillisecond);
    EXPECT_EQ(hk::live_thread_count(), 1u);
    adapter_.reset();
    ldr::UnloadReport report = image_->unload();
    EXPECT_TRUE(report.clean()) << report.message;

    std::cout << "tracking threads: " << created << ", longest stop wait "
              << watch_.longest_wait() / hk::kMillisecond << " ms, status locked " << strengths[100]
              << " of " << kDay / kStatusEvery << " minutes\n";
    RecordProperty("longest_stop_wait_ms",
                   static_cast<int>(watch_.longest_wait() / hk::kMillisecond));
}

} // namespace
