// The fixture of the class driver's tests: a kernel in its boot state, a
// registered test thread, a stand-in for the capture driver's device below the
// minidriver, and the fixture minidriver loaded and started on request.
#pragma once

#include "platform/kernel/debug/debug_log.h"
#include "platform/kernel/hk_core.h"
#include "platform/kernel/io/io_manager.h"
#include "platform/loader/image.h"
#include "platform/streamclass/adapter.h"
#include "platform/streamclass/filters.h"
#include "tests/streamclass/fixture/fixture_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace sctest {

class ClassDriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        scope_.emplace("test");
        reset_kernel();
    }

    // Boot state, with fresh stand-ins for the devices below the minidriver.
    void reset_kernel() {
        hk::reset();
        lower_driver_ = hk::create_driver_object("sedrin");
        lower_ = hk::create_device_object(lower_driver_, 0, 1, "tuner function");
        real_pdo_ = hk::create_device_object(lower_driver_, 0, 1, "tuner pdo");
    }

    void TearDown() override {
        adapter_.reset();
        image_.reset();
        hk::delete_device_object(real_pdo_);
        hk::delete_device_object(lower_);
        hk::delete_driver_object(lower_driver_);
        hk::reset();
        scope_.reset();
    }

    std::shared_ptr<ldr::Image> load(const ldr::LoadOptions& options = {}) {
        image_ = ldr::Image::load("scfixture", options);
        return image_;
    }

    sc::DeviceOptions device_options() const {
        sc::DeviceOptions options;
        options.lower_device = lower_;
        options.real_pdo = real_pdo_;
        return options;
    }

    // Loads (unless loaded) and starts the fixture on the stand-in devices.
    sc::Adapter& start(const ldr::LoadOptions& options = {}) {
        if (image_ == nullptr)
            load(options);
        adapter_ = sc::Adapter::start(image_, device_options());
        return *adapter_;
    }

    template <class T>
    T& var(const char* name) {
        return image_->variable<T>(name);
    }

    // The commands the fixture received, oldest first.
    std::vector<ULONG> commands() {
        const ULONG count = var<ULONG>("CommandCount");
        auto& log = var<ULONG[FIXTURE_LOG_ENTRIES]>("CommandLog");
        return std::vector<ULONG>(log, log + std::min<ULONG>(count, FIXTURE_LOG_ENTRIES));
    }

    ULONG property_count() { return var<ULONG>("PropertyCount"); }
    FIXTURE_PROPERTY_SEEN last_property() {
        auto& log = var<FIXTURE_PROPERTY_SEEN[FIXTURE_LOG_ENTRIES]>("PropertyLog");
        return log[(property_count() - 1) % FIXTURE_LOG_ENTRIES];
    }

    std::optional<hk::ThreadScope> scope_;
    PDRIVER_OBJECT lower_driver_ = nullptr;
    PDEVICE_OBJECT lower_ = nullptr;
    PDEVICE_OBJECT real_pdo_ = nullptr;
    std::shared_ptr<ldr::Image> image_;
    std::unique_ptr<sc::Adapter> adapter_;
};

inline bool same_guid(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

} // namespace sctest
