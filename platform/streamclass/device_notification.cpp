// StreamClassDeviceNotification: the only way a minidriver finishes a request.
// Finishing a request twice, finishing one the class driver never sent, or
// naming another device's extension stops the run, as the verifier would.
#include "platform/streamclass/class_driver_state.h"
#include "platform/streamclass/request_delivery.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace sc::detail {
namespace {

[[noreturn]] void refuse(const char* format, const void* srb, const char* command) {
    char reason[256];
    std::snprintf(reason, sizeof reason, format, srb, command);
    hk::bug_check("StreamClassDeviceNotification", reason);
}

void complete_request(PVOID hw_device_extension, PHW_STREAM_REQUEST_BLOCK srb) {
    if (KeGetCurrentIrql() > DISPATCH_LEVEL)
        hk::bug_check("StreamClassDeviceNotification",
                      "DeviceRequestComplete above DISPATCH_LEVEL");
    // Held past the lock only when an event is set after it: the device's
    // records may be forgotten meanwhile.
    std::shared_ptr<RequestRecord> kept;
    bool wake_sender = false;
    bool open_gate = false;
    {
        ClassDriverState& s = state();
        std::lock_guard lock(s.mutex);
        auto found = s.requests.find(srb);
        if (found == s.requests.end() || !found->second->recognised)
            refuse("DeviceRequestComplete for request block %p, which the class driver did not "
                   "send or retired long ago%s",
                   srb, "");
        RequestRecord& request = *found->second;
        if (request.completed)
            refuse("request block %p (%s) completed twice", srb, command_name(srb->Command));
        if (hw_device_extension != request.device->extension &&
            hw_device_extension != request.srb.HwDeviceExtension)
            refuse("request block %p (%s) completed with another device's extension", srb,
                   command_name(srb->Command));
        request.completed = true;
        request.completed_at = hk::now();
        keep_thread_name(request.completed_by, hk::current_thread_name_view());
        // A sender that has not come to wait finds the request completed
        // under the lock and takes no wait: setting the event would wake nobody.
        wake_sender = request.waiting;
        open_gate = request.holds_gate;
        if (wake_sender || open_gate)
            kept = found->second;
    }
    if (open_gate)
        KeSetEvent(&kept->device->gate, 0, FALSE);
    if (wake_sender)
        KeSetEvent(&kept->done, 0, FALSE);
}

} // namespace
} // namespace sc::detail

// The host's images call in with the host's convention; the Windows images'
// calls come through the loader's export of it.
extern "C" VOID IMPORT_CDECL StreamClassDeviceNotification(
    STREAM_MINIDRIVER_DEVICE_NOTIFICATION_TYPE Type, PVOID HwDeviceExtension, ...) {
    switch (Type) {
    case DeviceRequestComplete: {
        va_list args;
        va_start(args, HwDeviceExtension);
        auto* srb = va_arg(args, PHW_STREAM_REQUEST_BLOCK);
        va_end(args);
        sc::detail::complete_request(HwDeviceExtension, srb);
        return;
    }
    case ReadyForNextDeviceRequest:
        // Requests are not held back waiting for this: with synchronization on,
        // the next one goes as soon as the previous one is finished.
        return;
    default: {
        char reason[96];
        std::snprintf(reason, sizeof reason,
                      "notification type %d is not served (the filters here have no events)",
                      static_cast<int>(Type));
        hk::bug_check("StreamClassDeviceNotification", reason);
    }
    }
}
