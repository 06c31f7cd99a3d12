#include "platform/streamclass/class_driver_state.h"

#include "platform/loader/driver_object_keepers.h"
#include "platform/streamclass/device.h"
#include "platform/streamclass/request_delivery.h"

#include <cstdio>
#include <string>

namespace sc::detail {
namespace {

void reset_state(ClassDriverState& s) {
    std::lock_guard lock(s.mutex);
    s.drivers.clear();
    // The records the devices point at go with the table.
    for (Device* device : s.devices) {
        device->retired.clear();
        device->spares.clear();
    }
    s.devices.clear();
    s.requests.clear();
    s.filters.clear();
    s.filter_failure = STATUS_SUCCESS;
    s.filter_failures_left = 0;
    s.refused_registrations.clear();
    ++s.generation;
}

} // namespace

// Every request asks for the state several times: after the first call it
// is one guard load, the hooks being installed as the state is made.
ClassDriverState& state() {
    static ClassDriverState& s = *[] {
        static ClassDriverState made;
        hk::on_reset([] { reset_state(made); });
        // Unloading an image asks how many of its devices are left and drops its
        // registration record, through the loader's list of keepers.
        ldr::register_driver_object_keeper({&device_count, &forget_driver});
        return &made;
    }();
    return s;
}

std::uint64_t current_generation() {
    ClassDriverState& s = state();
    std::lock_guard lock(s.mutex);
    return s.generation;
}

std::size_t device_count(PDRIVER_OBJECT driver) {
    ClassDriverState& s = state();
    std::lock_guard lock(s.mutex);
    auto found = s.drivers.find(driver);
    return found == s.drivers.end() ? 0 : found->second.devices;
}

void forget_driver(PDRIVER_OBJECT driver) {
    ClassDriverState& s = state();
    std::lock_guard lock(s.mutex);
    s.drivers.erase(driver);
}

const char* command_name(ULONG command) {
    switch (command) {
    case SRB_GET_STREAM_INFO:
        return "SRB_GET_STREAM_INFO";
    case SRB_OPEN_STREAM:
        return "SRB_OPEN_STREAM";
    case SRB_CLOSE_STREAM:
        return "SRB_CLOSE_STREAM";
    case SRB_OPEN_DEVICE_INSTANCE:
        return "SRB_OPEN_DEVICE_INSTANCE";
    case SRB_CLOSE_DEVICE_INSTANCE:
        return "SRB_CLOSE_DEVICE_INSTANCE";
    case SRB_GET_DEVICE_PROPERTY:
        return "SRB_GET_DEVICE_PROPERTY";
    case SRB_SET_DEVICE_PROPERTY:
        return "SRB_SET_DEVICE_PROPERTY";
    case SRB_INITIALIZE_DEVICE:
        return "SRB_INITIALIZE_DEVICE";
    case SRB_CHANGE_POWER_STATE:
        return "SRB_CHANGE_POWER_STATE";
    case SRB_UNINITIALIZE_DEVICE:
        return "SRB_UNINITIALIZE_DEVICE";
    case SRB_UNKNOWN_DEVICE_COMMAND:
        return "SRB_UNKNOWN_DEVICE_COMMAND";
    case SRB_PAGING_OUT_DRIVER:
        return "SRB_PAGING_OUT_DRIVER";
    case SRB_GET_DATA_INTERSECTION:
        return "SRB_GET_DATA_INTERSECTION";
    case SRB_INITIALIZATION_COMPLETE:
        return "SRB_INITIALIZATION_COMPLETE";
    case SRB_SURPRISE_REMOVAL:
        return "SRB_SURPRISE_REMOVAL";
    default:
        return "command";
    }
}

std::string hex_status(NTSTATUS status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
    return text;
}

} // namespace sc::detail
