// The class driver's own bookkeeping, shared by its files: the
// registration record per driver object, the devices, the requests in flight
// and the registered filters. One lock guards it all; it is never held while
// the minidriver runs or while anyone waits.
#pragma once

#include "platform/include/stream_class.h"
#include "platform/kernel/hk_core.h"
#include "platform/streamclass/filters.h"
#include "platform/streamclass/state_lock.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace sc::detail {

struct Device;
struct RequestRecord;

struct DriverRecord {
    HW_INITIALIZATION_DATA data{};
    std::size_t devices = 0;
};

struct ClassDriverState {
    StateLock mutex;
    std::map<PDRIVER_OBJECT, DriverRecord> drivers;
    std::vector<Device*> devices;
    // Every request record of the devices, by the address of the request
    // block the minidriver sees: those in flight, the retired ones still
    // recognised and the spares.
    std::unordered_map<const HW_STREAM_REQUEST_BLOCK*, std::shared_ptr<RequestRecord>> requests;
    std::vector<FilterRecord> filters;
    NTSTATUS filter_failure = STATUS_SUCCESS;
    int filter_failures_left = 0;
    std::vector<RefusedFilterRegistration> refused_registrations;
    // Counts kernel resets: objects made before the last reset must not touch
    // the kernel's (already discarded) records when they go away.
    std::uint64_t generation = 1;
};

// The state, with the kernel reset hook installed on first use.
ClassDriverState& state();
std::uint64_t current_generation();

// What the loader asks and tells through its list of keepers.
std::size_t device_count(PDRIVER_OBJECT driver);
void forget_driver(PDRIVER_OBJECT driver);
// Drops the filters registered for a device that is going away.
void forget_filters(PDEVICE_OBJECT device);

// Readable names for messages.
const char* command_name(ULONG command);
std::string hex_status(NTSTATUS status);

} // namespace sc::detail
