// A booted host kernel, a registered test thread and a fresh fake capture
// driver for each bus-library test.
#pragma once

#include "platform/kernel/debug/debug_log.h"
#include "platform/kernel/hk_core.h"
#include "shared/bti2c.h"
#include "tests/shared/fake_capture_interface.h"

#include <gtest/gtest.h>

#include <memory>

class BusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hk::reset();
        scope_ = std::make_unique<hk::ThreadScope>("bus-test");
        fake::reset();
        fake::set_bus_mutex(&I2CBusMutex);
        // The mutex exists once the image asked for its first interface.
        if (!I2CBusMutexReady) {
            ExInitializeFastMutex(&I2CBusMutex);
            I2CBusMutexReady = 1;
        }
        i2c_ = fake::i2c_interface();
        gpio_ = fake::gpio_interface();
    }
    void TearDown() override { scope_.reset(); }

    static bool bus_mutex_free() { return I2CBusMutex.Count == 1 && I2CBusMutex.Owner == nullptr; }

    std::unique_ptr<hk::ThreadScope> scope_;
    I2CInterfaceRecord i2c_{};
    GPIOInterfaceRecord gpio_{};
};
