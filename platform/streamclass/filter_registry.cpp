// StreamClassRegisterFilterWithNoKSPins: a filter without kernel-streaming pin
// objects is made known under its category with its pins' directions and
// mediums; applications look it up there and join pins by medium.
#include "platform/streamclass/class_driver_state.h"
#include "platform/streamclass/device.h"
#include "platform/streamclass/filters.h"

#include <cstring>

namespace sc {
namespace {

bool same_guid(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

std::string driver_of(const detail::ClassDriverState& s, PDEVICE_OBJECT device) {
    for (const detail::Device* candidate : s.devices)
        if (candidate->real_pdo == device)
            return candidate->name;
    return "";
}

FilterRecord make_record(PDEVICE_OBJECT device, const GUID& category, ULONG pin_count,
                         const BOOL* directions, const KSPIN_MEDIUM* mediums,
                         const GUID* categories) {
    FilterRecord record;
    record.device = device;
    record.category = category;
    record.pin_count = pin_count;
    record.directions.assign(directions, directions + pin_count);
    record.mediums.assign(mediums, mediums + pin_count);
    if (categories != nullptr)
        record.pin_categories.assign(categories, categories + pin_count);
    record.registered_at = hk::now();
    return record;
}

} // namespace

std::vector<FilterRecord> registered_filters() {
    detail::ClassDriverState& s = detail::state();
    std::lock_guard lock(s.mutex);
    return s.filters;
}

std::vector<FilterRecord> filters_in_category(const GUID& category) {
    std::vector<FilterRecord> found;
    for (FilterRecord& record : registered_filters())
        if (same_guid(record.category, category))
            found.push_back(std::move(record));
    return found;
}

void fail_filter_registrations(NTSTATUS status, int count) {
    detail::ClassDriverState& s = detail::state();
    std::lock_guard lock(s.mutex);
    s.filter_failure = status;
    s.filter_failures_left = count;
}

std::vector<RefusedFilterRegistration> refused_filter_registrations() {
    detail::ClassDriverState& s = detail::state();
    std::lock_guard lock(s.mutex);
    return s.refused_registrations;
}

Adapter* adapter_for(const FilterRecord& filter) {
    detail::ClassDriverState& s = detail::state();
    std::lock_guard lock(s.mutex);
    for (const detail::Device* device : s.devices)
        if (device->real_pdo == filter.device)
            return device->owner;
    return nullptr;
}

namespace detail {

void forget_filters(PDEVICE_OBJECT device) {
    ClassDriverState& s = state();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.filters, [device](const FilterRecord& r) { return r.device == device; });
}

} // namespace detail
} // namespace sc

extern "C" NTSTATUS STREAMAPI StreamClassRegisterFilterWithNoKSPins(
    PDEVICE_OBJECT DeviceObject, const GUID* InterfaceClassGUID, ULONG PinCount, BOOL* PinDirection,
    KSPIN_MEDIUM* MediumList, GUID* CategoryList) {
    if (DeviceObject == nullptr || InterfaceClassGUID == nullptr)
        return STATUS_INVALID_PARAMETER;
    if (PinCount != 0 && (PinDirection == nullptr || MediumList == nullptr))
        return STATUS_INVALID_PARAMETER;
    sc::FilterRecord record = sc::make_record(DeviceObject, *InterfaceClassGUID, PinCount,
                                              PinDirection, MediumList, CategoryList);
    sc::detail::ClassDriverState& s = sc::detail::state();
    std::lock_guard lock(s.mutex);
    if (s.filter_failures_left > 0) {
        --s.filter_failures_left;
        s.refused_registrations.push_back({hk::now(), DeviceObject, s.filter_failure});
        return s.filter_failure;
    }
    record.driver = sc::driver_of(s, DeviceObject);
    for (sc::FilterRecord& existing : s.filters) {
        if (existing.device == DeviceObject && sc::same_guid(existing.category, record.category)) {
            existing = std::move(record);
            return STATUS_SUCCESS;
        }
    }
    s.filters.push_back(std::move(record));
    return STATUS_SUCCESS;
}
