// Filters that minidrivers registered with StreamClassRegisterFilterWithNoKSPins,
// where applications find them by category (the device-interface list of the
// platform).
#pragma once

#include "platform/include/ks_types.h"
#include "platform/include/nt_kernel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sc {

class Adapter;

struct FilterRecord {
    PDEVICE_OBJECT device = nullptr; // the physical device object it was registered for
    GUID category{};                 // the interface class, e.g. KSCATEGORY_TVTUNER
    ULONG pin_count = 0;
    std::vector<BOOL> directions;      // per pin: TRUE output, FALSE input
    std::vector<KSPIN_MEDIUM> mediums; // per pin
    std::vector<GUID> pin_categories;  // per pin; empty when none were given
    std::string driver;                // image name of the registering device, "" if unknown
    std::int64_t registered_at = 0;    // virtual time, 100 ns units
};

// Every filter registered so far, in registration order. Registering the same
// device under the same category again replaces its record; a device's records
// go away when its class-driver device is removed (sc::Adapter destroyed).
std::vector<FilterRecord> registered_filters();
std::vector<FilterRecord> filters_in_category(const GUID& category);

// Makes the next `count` registrations fail with `status` (nothing recorded),
// so a driver's failure path can be reached on purpose.
void fail_filter_registrations(NTSTATUS status, int count = 1);

// A registration that fail_filter_registrations refused.
struct RefusedFilterRegistration {
    std::int64_t time = 0; // virtual time, 100 ns units
    PDEVICE_OBJECT device = nullptr;
    NTSTATUS status = STATUS_SUCCESS;
};
// Every refused registration since the kernel's reset, oldest first.
std::vector<RefusedFilterRegistration> refused_filter_registrations();

// The class-driver device that serves a registered filter (the one whose real
// physical device object it was registered for), or null when that device is
// gone. Applications send their property requests through it.
Adapter* adapter_for(const FilterRecord& filter);

} // namespace sc
