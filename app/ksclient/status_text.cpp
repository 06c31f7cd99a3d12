#include "app/ksclient/status_text.h"

#include "platform/streamclass/sc_status.h"

#include <cstdio>

namespace ks {

namespace {

struct NamedStatus {
    NTSTATUS status;
    const char* name;
};

// The codes the drivers, the class driver and the kernel answer with.
constexpr NamedStatus kStatuses[] = {
    {STATUS_SUCCESS, "STATUS_SUCCESS"},
    {STATUS_PENDING, "STATUS_PENDING"},
    {STATUS_TIMEOUT, "STATUS_TIMEOUT"},
    {STATUS_ALERTED, "STATUS_ALERTED"},
    {STATUS_BUFFER_OVERFLOW, "STATUS_BUFFER_OVERFLOW"},
    {STATUS_UNSUCCESSFUL, "STATUS_UNSUCCESSFUL"},
    {STATUS_NOT_IMPLEMENTED, "STATUS_NOT_IMPLEMENTED"},
    {STATUS_INVALID_HANDLE, "STATUS_INVALID_HANDLE"},
    {STATUS_INVALID_PARAMETER, "STATUS_INVALID_PARAMETER"},
    {STATUS_NO_SUCH_DEVICE, "STATUS_NO_SUCH_DEVICE"},
    {STATUS_INVALID_DEVICE_REQUEST, "STATUS_INVALID_DEVICE_REQUEST"},
    {STATUS_MORE_PROCESSING_REQUIRED, "STATUS_MORE_PROCESSING_REQUIRED"},
    {STATUS_ACCESS_DENIED, "STATUS_ACCESS_DENIED"},
    {STATUS_BUFFER_TOO_SMALL, "STATUS_BUFFER_TOO_SMALL"},
    {STATUS_OBJECT_NAME_INVALID, "STATUS_OBJECT_NAME_INVALID"},
    {STATUS_OBJECT_NAME_NOT_FOUND, "STATUS_OBJECT_NAME_NOT_FOUND"},
    {STATUS_REVISION_MISMATCH, "STATUS_REVISION_MISMATCH"},
    {STATUS_INSUFFICIENT_RESOURCES, "STATUS_INSUFFICIENT_RESOURCES"},
    {STATUS_NOT_SUPPORTED, "STATUS_NOT_SUPPORTED"},
    {STATUS_ADAPTER_HARDWARE_ERROR, "STATUS_ADAPTER_HARDWARE_ERROR"},
    {STATUS_CANCELLED, "STATUS_CANCELLED"},
    {STATUS_INVALID_DEVICE_STATE, "STATUS_INVALID_DEVICE_STATE"},
    {STATUS_NOT_FOUND, "STATUS_NOT_FOUND"},
};

std::string hex_code(NTSTATUS status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
    return text;
}

} // namespace

std::string status_name(NTSTATUS status) {
    for (const NamedStatus& s : kStatuses)
        if (s.status == status)
            return s.name;
    return hex_code(status);
}

std::string status_text(NTSTATUS status) {
    std::string name = status_name(status);
    if (status == STATUS_SUCCESS || name.rfind("0x", 0) == 0)
        return name;
    return name + " (" + hex_code(status) + ")";
}

} // namespace ks
