// Both drivers on one simulated card, in the parallel scheduling mode unless
// asked otherwise: the card's own chips (tuner module on the built-in air,
// demodulator, BTSC processor, the resets of both on GPIO pin 3), the tuner
// and crossbar devices with the settings the card's INF files install, and
// the demodulator library's start mutex named so that the lock order
// (startMutex before I2CBusMutex) is checked at every acquisition of it.
//
// It is the machine tvcard boots (machine::Machine), made when start() is
// called and shut down on the test's thread, which stays a simulated thread
// ("load-test") throughout.
#pragma once

#include "app/machine/card_chips.h"
#include "app/machine/card_profile.h"
#include "app/machine/machine.h"
#include "card/card.h"
#include "platform/kernel/hk_core.h"
#include "platform/loader/image.h"
#include "platform/streamclass/adapter.h"
#include "tests/load/tracking_watch.h"

#include <memory>
#include <string>
#include <vector>

namespace loadtest {

struct LoadMachineOptions {
    ULONG tuner_mode = KSPROPERTY_TUNER_MODE_ATSC;
    // The capture driver answers the video-source command from a thread of
    // its own a moment later, so each route to the video output takes time.
    card::QueryAnswer video_command{card::AnswerMode::Pending, 2 * hk::kMillisecond};
    bool with_crossbar = true;
    hk::SchedulingMode scheduling = hk::SchedulingMode::Parallel;
};

class LoadMachine {
  public:
    explicit LoadMachine(LoadMachineOptions options = {});
    ~LoadMachine();
    LoadMachine(const LoadMachine&) = delete;
    LoadMachine& operator=(const LoadMachine&) = delete;

    // Loads the images and starts the devices, the crossbar first (its BTSC
    // reset on pin 3 also resets the demodulator, which the tuner then sets
    // up). Empty when both run, otherwise what went wrong.
    std::string start();

    sc::Adapter& tuner() { return *machine_->adapter("tuner"); }
    sc::Adapter& crossbar() { return *machine_->adapter("crossbar"); }
    bool has_crossbar() const { return machine_->adapter("crossbar") != nullptr; }
    card::Card& card() { return machine_->card(); }
    const machine::CardChips& chips() const { return machine_->chips(); }
    ldr::Image& tuner_image() { return *machine_->image("tuner"); }
    const TrackingWatch& tracking() const { return watch_; }

    // The tuner image's own lock objects, found by symbol as a debugger would.
    FAST_MUTEX& start_mutex();
    FAST_MUTEX& tuner_bus_mutex();

    // Lets virtual time run on the test's thread.
    static void sleep_for(hk::VirtualTime duration);

    // Stops both devices, waits until the tracking thread and the capture
    // driver's answer threads are gone and unloads both images. Returns what
    // was left behind (pool allocations, threads); empty when clean.
    std::vector<std::string> shutdown();

  private:
    static void name_start_mutex(ldr::Image& tuner_image);

    LoadMachineOptions options_;
    // The card's profile with the tuner's mode; the machine reads it at boot.
    machine::CardProfile profile_;
    TrackingWatch watch_;
    std::unique_ptr<machine::Machine> machine_;
    bool shut_down_ = false;
};

} // namespace loadtest
