#include "tests/load/load_machine.h"

#include "app/machine/default_registry.h"
#include "card/air/air.h"
#include "demod/nxt_context.h"
#include "platform/kernel/debug/debug_log.h"
#include "platform/kernel/registry/device_registry.h"
#include "platform/kernel/checks/lock_order.h"

#include <cstddef>

namespace loadtest {

LoadMachine::LoadMachine(LoadMachineOptions options) : options_(options) {
    hk::reset();
    hk::set_scheduling_mode(options_.scheduling);
    scope_ = std::make_unique<hk::ThreadScope>("load-test");

    card::CardSettings settings;
    settings.video_command = options_.video_command;
    card_ = std::make_unique<card::Card>(settings);
    chips_ =
        machine::add_card_chips(*card_, std::make_shared<const card::Air>(card::default_air()));

    tuner_key_ = machine::default_tuner_key();
    tuner_key_->open_subkey("DriverData")->set_dword("TunerMode", options_.tuner_mode);
    hk::bind_driver_key(card_->tuner_device(), tuner_key_);
    crossbar_key_ = machine::default_crossbar_key();
    hk::bind_driver_key(card_->crossbar_device(), crossbar_key_);
    hk::set_debug_sink([this](const hk::DebugRecord& record) { watch_.see(record); });
}

LoadMachine::~LoadMachine() {
    shutdown();
    hk::set_debug_sink(nullptr);
    hk::unbind_driver_key(card_->tuner_device());
    hk::unbind_driver_key(card_->crossbar_device());
    chips_ = {};
    card_.reset();
    scope_.reset();
    hk::set_scheduling_mode(hk::SchedulingMode::Deterministic);
}

std::string LoadMachine::start() {
    if (options_.with_crossbar) {
        crossbar_image_ = ldr::Image::load("vandik");
        sc::DeviceOptions device;
        device.lower_device = card_->crossbar_device();
        device.name = "crossbar";
        crossbar_ = sc::Adapter::start(crossbar_image_, device);
        if (!crossbar_->running())
            return "the crossbar device does not run";
    }
    // Trace and error lines of the tuner, for the tracking threads' lines.
    tuner_image_ = ldr::Image::load("plimtor", ldr::LoadOptions{{"DebugLevel", 0}});
    name_start_mutex();
    sc::DeviceOptions device;
    device.lower_device = card_->tuner_device();
    device.name = "tuner";
    tuner_ = sc::Adapter::start(tuner_image_, device);
    if (!tuner_->running())
        return "the tuner device does not run";
    return "";
}

void LoadMachine::name_start_mutex() {
    std::span<std::byte> context = tuner_image_->variable_bytes("NxtContext");
    hk::name_lock(context.data() + offsetof(NxtContextRecord, startMutex), "startMutex");
}

FAST_MUTEX& LoadMachine::start_mutex() {
    std::span<std::byte> context = tuner_image_->variable_bytes("NxtContext");
    return *reinterpret_cast<FAST_MUTEX*>(context.data() + offsetof(NxtContextRecord, startMutex));
}

FAST_MUTEX& LoadMachine::tuner_bus_mutex() {
    return tuner_image_->variable<FAST_MUTEX>("I2CBusMutex");
}

void LoadMachine::sleep_for(hk::VirtualTime duration) {
    LARGE_INTEGER interval;
    interval.QuadPart = -duration;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

std::vector<std::string> LoadMachine::shutdown() {
    std::vector<std::string> problems;
    if (shut_down_)
        return problems;
    shut_down_ = true;
    if (tuner_ && tuner_->stop() != STATUS_SUCCESS)
        problems.push_back("the tuner's uninitialization failed");
    if (crossbar_ && crossbar_->stop() != STATUS_SUCCESS)
        problems.push_back("the crossbar's uninitialization failed");
    card_->wait_for_answers();
    // A tracking thread lets its stopper go just before it ends.
    for (int wait = 0; wait < 1000 && hk::live_thread_count() > 1; ++wait)
        sleep_for(hk::kMillisecond);
    if (hk::live_thread_count() != 1)
        problems.push_back(std::to_string(hk::live_thread_count() - 1) +
                           " simulated threads outlived the devices");
    tuner_.reset();
    crossbar_.reset();
    for (auto* image : {&tuner_image_, &crossbar_image_}) {
        if (!*image)
            continue;
        ldr::UnloadReport report = (*image)->unload();
        if (!report.clean())
            problems.push_back(report.message);
        image->reset();
    }
    return problems;
}

} // namespace loadtest
