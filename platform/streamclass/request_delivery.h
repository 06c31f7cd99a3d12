// Delivery of request blocks to a minidriver and their completion through
// StreamClassDeviceNotification(DeviceRequestComplete, ...).
#pragma once

#include "platform/include/stream_class.h"
#include "platform/kernel/hk_core.h"
#include "platform/streamclass/adapter.h"
#include "platform/streamclass/device.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace sc::detail {

// A request block and what the class driver knows of it. Records are kept per
// device and used again once they are no longer recognisable (see retire), so
// a request allocates nothing once its device has served a few.
struct RequestRecord {
    Device* device = nullptr;
    HW_STREAM_REQUEST_BLOCK srb{};
    std::unique_ptr<std::byte[]> extension; // the zero-filled SRBExtension
    // Set at completion only for a sender that came to wait (most requests
    // finish on the sender's thread before it asks), so the usual request
    // neither initializes nor sets it.
    KEVENT done{};
    bool holds_gate = false;
    // Delivered, and not yet given up as too old: set by the sender as it
    // delivers, otherwise written and read under the state lock.
    std::atomic<bool> recognised = false;
    // Guarded by the state lock.
    bool completed = false;
    bool waited = false;
    // A sender waits (or is about to) on `done`, so completion sets it.
    bool waiting = false;
    // `done` may hold a signal from an earlier use of the record: it is
    // initialized again before the record serves another request.
    bool done_dirty = true;
    hk::VirtualTime sent_at = 0;
    std::string sender;
    hk::VirtualTime completed_at = 0;
    std::string completed_by;
};

// Stores a thread's name in a record. The same few threads send and finish
// request after request, so the kept copy is rewritten only when it differs.
inline void keep_thread_name(std::string& kept, std::string_view name) {
    if (kept != name)
        kept.assign(name);
}

// How many finished requests per device stay recognisable.
inline constexpr std::size_t kRetiredRequestsKept = 64;

// Builds the zeroed request block (size, device extension, zero-filled request
// extension, command), lets `prepare` edit it and hands it to the minidriver's
// HwReceivePacket on the calling thread. Returns without waiting.
std::shared_ptr<RequestRecord> deliver(Device& device, SRB_COMMAND command, const Prepare& prepare);
// Waits (kernel wait, no time-out) until the request is finished, then retires it.
Reply wait_for(const std::shared_ptr<RequestRecord>& request);
bool is_finished(const RequestRecord& request);

// Requests of the device delivered and not yet finished.
std::size_t outstanding(const Device& device);
// One line per unfinished request, for bug-check messages.
std::string describe_outstanding(const Device& device);
// Drops the device's records (the device is going away).
void forget_requests(Device& device);

} // namespace sc::detail
