// plimtor on the simulated card with a register-level demodulator, for the
// ATSC side of the driver: the demodulator's reset and setup, the tracking
// thread's start and stop, and the status it reports. The tuner module is the
// card's model on the built-in air; the demodulator answers lock as the test
// scripts it. Tests see the bus transactions and GPIO writes in the card's
// trace, the debug output with the thread that printed each line, and the
// simulated threads that exist.
#pragma once

#include "card/card.h"
#include "card/chips/tuner_module.h"
#include "platform/kernel/debug/debug_log.h"
#include "platform/kernel/hk_core.h"
#include "platform/kernel/registry/registry_tree.h"
#include "platform/loader/image.h"
#include "platform/streamclass/adapter.h"
#include "tests/tuner/scripted_demod_chip.h"
#include "tuner/tuner_extension.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tunertest {

// Channel-plan frequencies of the built-in air's digital stations.
inline constexpr ULONG kChannel14 = 471250000;
inline constexpr ULONG kChannel27 = 549250000;
inline constexpr ULONG kChannel45 = 657250000;

inline constexpr const char* kTrackingThread = "DemodTrackingThread";

class AtscTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Loads plimtor and starts a device with the card's settings ("DriverData":
    // TunerType 5, TunerBrand 6, TunerMode `mode`) as edited in driver_data_.
    void start(ULONG mode = KSPROPERTY_TUNER_MODE_TV, LONG debug_level = 0);
    // Stops the device, waits for its tracking thread to be gone and unloads;
    // the unload must find no pool allocation of the image left.
    void stop_and_unload();

    sc::Reply set_frequency(ULONG hz);
    sc::Reply set_mode(ULONG mode);
    KSPROPERTY_TUNER_STATUS_S status(NTSTATUS expected = STATUS_SUCCESS);
    ULONG current_frequency();

    // Lets the simulated threads run for `duration` of virtual time.
    void run_for(hk::VirtualTime duration);
    // Simulated threads beside the test's own.
    std::size_t other_threads() const { return hk::live_thread_count() - 1; }
    TunerDeviceExtension& extension() const {
        return adapter_->extension_as<TunerDeviceExtension>();
    }

    // The demodulator's transactions since the last clear of the trace, one a
    // line: "W 14 85 10" for a write, "R 15 08" for a read.
    std::vector<std::string> demod_bus() const;
    // GPIO writes: "mask 8 value 0 @0ms", times from the first one.
    std::vector<std::string> reset_line() const;
    // Print records whose text is `text`, in order.
    static std::vector<hk::DebugRecord> records(const std::string& text);
    static std::size_t count(const std::string& text) { return records(text).size(); }
    // The debugger's output: prefixes and bodies.
    static std::string log() { return hk::debug_text(); }
    // The bodies printed by one thread, prefix removed, in order.
    static std::vector<std::string> lines_of(const std::string& thread);

    std::unique_ptr<hk::ThreadScope> scope_;
    std::unique_ptr<card::Card> card_;
    card::TunerModule* tuner_ = nullptr;
    ScriptedDemodChip* demod_ = nullptr;
    std::shared_ptr<hk::RegistryKey> driver_key_;
    std::shared_ptr<hk::RegistryKey> driver_data_;
    std::shared_ptr<ldr::Image> image_;
    std::unique_ptr<sc::Adapter> adapter_;
};

} // namespace tunertest
