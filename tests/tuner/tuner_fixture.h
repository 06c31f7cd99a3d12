// A plimtor image loaded by the class driver stand-in on a fake capture
// driver, with the device's settings in a registry tree the test edits before
// starting. Tests see what the hardware sees (tuner bus transactions, GPIO pin
// writes with their times), what an application sees (statuses and property
// answers) and what the debugger sees.
#pragma once

#include "platform/include/stream_class.h"
#include "platform/kernel/debug/debug_log.h"
#include "platform/kernel/hk_core.h"
#include "platform/kernel/registry/registry_tree.h"
#include "platform/loader/image.h"
#include "platform/streamclass/adapter.h"
#include "tests/shared/fake_capture_driver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// What a test knows of the tuner module's status byte.
#define TUNER_LOCKED 0x40

class TunerTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Loads plimtor with DebugLevel `debug_level` and starts a device on the
    // fake capture driver. The device's "DriverData" values are those in
    // driver_data_ at that moment (the built-in card's unless a test changed
    // them).
    void start(LONG debug_level = 1, std::vector<ACCESS_RANGE> access_ranges = {});
    // The two halves of start(), for tests that act between them.
    void load(LONG debug_level = 1);
    void start_device(std::vector<ACCESS_RANGE> access_ranges = {});
    // Stops the device and unloads the image; the unload must find no pool
    // allocation of the image left.
    void stop_and_unload();

    // Property calls through the class driver, with its checks.
    template <class S>
    sc::Reply get(ULONG id, S& data) {
        S property{};
        return adapter_->get_property(PROPSETID_TUNER, id, property, data);
    }
    template <class S>
    sc::Reply set(ULONG id, S& data) {
        S property{};
        return adapter_->set_property(PROPSETID_TUNER, id, property, data);
    }
    sc::Reply set_frequency(ULONG hz);
    sc::Reply set_mode(ULONG mode);
    sc::Reply set_input(ULONG input);
    ULONG get_mode();
    ULONG get_frequency();

    // Bus traffic since the last clear_bus(), one transaction a line:
    // "W C2 06 B0 CE A3" for a write, "R C3 46" for a read of one byte; the
    // demodulator's register accesses too ("W 14 01", "R 15 45").
    std::vector<std::string> bus() const;
    // PLL writes only ("W ..."), the status reads left out.
    std::vector<std::string> pll_writes() const;
    std::size_t status_reads() const;
    // Pin writes since the last clear_bus(): "pin 3 low @100ms" style lines,
    // for writes of the demodulator reset line; times from the first write.
    std::vector<std::string> reset_line() const;
    void clear_bus();

    std::string log() const { return hk::debug_text(); }

    std::unique_ptr<hk::ThreadScope> scope_;
    std::unique_ptr<fake::CaptureDriver> capture_;
    PDRIVER_OBJECT pnp_driver_ = nullptr;
    PDEVICE_OBJECT real_pdo_ = nullptr;
    std::shared_ptr<hk::RegistryKey> driver_key_;
    std::shared_ptr<hk::RegistryKey> driver_data_;
    std::shared_ptr<ldr::Image> image_;
    std::unique_ptr<sc::Adapter> adapter_;

    // The tuner's status byte; a read answers this value.
    UCHAR tuner_status_ = TUNER_LOCKED | 0x02;
};
