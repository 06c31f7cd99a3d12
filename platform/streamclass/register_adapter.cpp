// StreamClassRegisterAdapter: the minidriver's DriverEntry hands over its
// registration record, which the class driver checks, copies and keeps for
// every device it later starts for that driver object.
#include "platform/streamclass/adapter.h"
#include "platform/streamclass/class_driver_state.h"
#include "platform/streamclass/sc_status.h"

#include <cstring>

namespace sc {
namespace {

NTSTATUS check_record(PDRIVER_OBJECT driver, const HW_INITIALIZATION_DATA* record) {
    if (driver == nullptr || record == nullptr)
        return STATUS_INVALID_PARAMETER;
    // Records of another layout cannot be read field by field.
    if (record->HwInitializationDataSize != sizeof(HW_INITIALIZATION_DATA))
        return STATUS_REVISION_MISMATCH;
    // Every request reaches the minidriver through this one entry.
    if (record->HwReceivePacket == nullptr)
        return STATUS_INVALID_PARAMETER;
    return STATUS_SUCCESS;
}

} // namespace

std::optional<HW_INITIALIZATION_DATA> registration_of(PDRIVER_OBJECT driver) {
    detail::ClassDriverState& s = detail::state();
    std::lock_guard lock(s.mutex);
    auto found = s.drivers.find(driver);
    if (found == s.drivers.end())
        return std::nullopt;
    return found->second.data;
}

} // namespace sc

extern "C" NTSTATUS STREAMAPI StreamClassRegisterAdapter(
    PVOID Argument1, PVOID Argument2, PHW_INITIALIZATION_DATA HwInitializationData) {
    auto* driver = static_cast<PDRIVER_OBJECT>(Argument1);
    NTSTATUS status = sc::check_record(driver, HwInitializationData);
    if (!NT_SUCCESS(status))
        return status;
    sc::detail::ClassDriverState& s = sc::detail::state();
    std::lock_guard lock(s.mutex);
    auto [entry, added] = s.drivers.try_emplace(driver);
    if (!added)
        return STATUS_INVALID_DEVICE_REQUEST;
    std::memcpy(&entry->second.data, HwInitializationData, sizeof(HW_INITIALIZATION_DATA));
    return STATUS_SUCCESS;
}
