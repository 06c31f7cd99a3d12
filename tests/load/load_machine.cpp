#include "tests/load/load_machine.h"

#include "demod/nxt_context.h"
#include "platform/kernel/checks/lock_order.h"

#include <cstddef>

namespace loadtest {

LoadMachine::LoadMachine(LoadMachineOptions options)
    : options_(options), profile_(machine::builtin_card_profile()) {
    machine::set_driver_data(profile_.tuner_settings, "TunerMode", options_.tuner_mode);
}

LoadMachine::~LoadMachine() {
    shutdown();
    machine_.reset();
    hk::set_scheduling_mode(hk::SchedulingMode::Deterministic);
}

std::string LoadMachine::start() {
    machine::MachineOptions options;
    options.card_profile = &profile_;
    options.scheduling = options_.scheduling;
    options.card.video_command = options_.video_command;
    options.with_crossbar = options_.with_crossbar;
    options.thread_name = "load-test";
    // Trace and error lines of the tuner, for the tracking threads' lines;
    // the crossbar stays silent.
    options.function_debug_levels = {{"tuner", 0}};
    options.debug_sink = [this](const hk::DebugRecord& record) { watch_.see(record); };
    options.image_loaded = [](std::string_view function, ldr::Image& image) {
        if (function == "tuner")
            name_start_mutex(image);
    };
    // A tracking thread lets its stopper go just before it ends.
    options.driver_thread_grace = 1000 * hk::kMillisecond;
    try {
        machine_ = std::make_unique<machine::Machine>(options);
    } catch (const machine::MachineError& error) {
        return error.what();
    }
    const machine::DeviceState* crossbar = machine_->device("crossbar");
    if (options_.with_crossbar && (crossbar == nullptr || !crossbar->running))
        return "the crossbar device does not run";
    if (!machine_->device("tuner")->running)
        return "the tuner device does not run";
    return "";
}

void LoadMachine::name_start_mutex(ldr::Image& tuner_image) {
    std::span<std::byte> context = tuner_image.variable_bytes("NxtContext");
    hk::name_lock(context.data() + offsetof(NxtContextRecord, startMutex), "startMutex");
}

FAST_MUTEX& LoadMachine::start_mutex() {
    std::span<std::byte> context = tuner_image().variable_bytes("NxtContext");
    return *reinterpret_cast<FAST_MUTEX*>(context.data() + offsetof(NxtContextRecord, startMutex));
}

FAST_MUTEX& LoadMachine::tuner_bus_mutex() {
    return tuner_image().variable<FAST_MUTEX>("I2CBusMutex");
}

void LoadMachine::sleep_for(hk::VirtualTime duration) {
    LARGE_INTEGER interval;
    interval.QuadPart = -duration;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

std::vector<std::string> LoadMachine::shutdown() {
    std::vector<std::string> problems;
    if (shut_down_ || !machine_)
        return problems;
    shut_down_ = true;
    machine::ShutdownReport report = machine_->shutdown();
    for (const machine::DeviceStop& stop : report.stops)
        if (stop.status != STATUS_SUCCESS)
            problems.push_back("the " + stop.function + "'s uninitialization failed");
    problems.insert(problems.end(), report.problems.begin(), report.problems.end());
    return problems;
}

} // namespace loadtest
