#include "platform/streamclass/request_delivery.h"

#include "platform/streamclass/class_driver_state.h"

#include <cstdio>
#include <cstring>

namespace sc::detail {
namespace {

std::string describe(const RequestRecord& request) {
    char text[160];
    std::snprintf(text, sizeof text, "%s (0x%X) request block %p sent at %.6f s by thread '%s'",
                  command_name(request.srb.Command), static_cast<unsigned>(request.srb.Command),
                  static_cast<const void*>(&request.srb),
                  static_cast<double>(request.sent_at) / hk::kSecond, request.sender.c_str());
    return text;
}

// A spare record of the device when one is free of every holder but the
// table, otherwise a new one entered in the table. Called with the state lock.
std::shared_ptr<RequestRecord> take_record(ClassDriverState& s, Device& device) {
    if (device.generation == s.generation && !device.spares.empty()) {
        RequestRecord* spare = device.spares.back();
        auto found = s.requests.find(&spare->srb);
        // A ticket still held for it keeps it out of use.
        if (found != s.requests.end() && found->second.use_count() == 1) {
            device.spares.pop_back();
            return found->second;
        }
    }
    auto request = std::make_shared<RequestRecord>();
    request->device = &device;
    if (device.hw.PerRequestExtensionSize != 0)
        request->extension.reset(new std::byte[device.hw.PerRequestExtensionSize]);
    s.requests.emplace(&request->srb, request);
    return request;
}

std::shared_ptr<RequestRecord> make_request(Device& device, SRB_COMMAND command) {
    std::shared_ptr<RequestRecord> request;
    bool fresh_event = false;
    {
        ClassDriverState& s = state();
        std::lock_guard lock(s.mutex);
        request = take_record(s, device);
        request->completed = false;
        request->waited = false;
        request->waiting = false;
        fresh_event = request->done_dirty;
        request->done_dirty = false;
        request->completed_at = 0;
    }
    request->holds_gate = false;
    HW_STREAM_REQUEST_BLOCK& srb = request->srb;
    std::memset(&srb, 0, sizeof srb);
    srb.SizeOfThisPacket = sizeof(HW_STREAM_REQUEST_BLOCK);
    srb.Command = command;
    srb.HwDeviceExtension = device.extension;
    if (request->extension != nullptr) {
        std::memset(request->extension.get(), 0, device.hw.PerRequestExtensionSize);
        srb.SRBExtension = request->extension.get();
    }
    // Nobody else reaches the record before it is delivered.
    if (fresh_event)
        KeInitializeEvent(&request->done, NotificationEvent, FALSE);
    request->sent_at = hk::now();
    keep_thread_name(request->sender, hk::current_thread_name_view());
    return request;
}

void check_delivery_level(const char* when, KIRQL level) {
    if (level == PASSIVE_LEVEL)
        return;
    char reason[96];
    std::snprintf(reason, sizeof reason, "%s at IRQL %u; requests run at PASSIVE_LEVEL", when,
                  static_cast<unsigned>(level));
    hk::bug_check("HwReceivePacket", reason);
}

// Called with the state lock held. The oldest retired request beyond those
// kept is no longer recognised, and its record waits for the next request.
void retire(ClassDriverState& s, const std::shared_ptr<RequestRecord>& request) {
    if (request->waited)
        return;
    request->waited = true;
    Device& device = *request->device;
    if (device.generation != s.generation)
        return;
    device.retired.push_back(request.get());
    while (device.retired.size() > kRetiredRequestsKept) {
        RequestRecord* oldest = device.retired.front();
        device.retired.pop_front();
        oldest->recognised = false;
        device.spares.push_back(oldest);
    }
}

} // namespace

std::shared_ptr<RequestRecord> deliver(Device& device, SRB_COMMAND command,
                                       const Prepare& prepare) {
    std::shared_ptr<RequestRecord> request = make_request(device, command);
    if (prepare)
        prepare(request->srb);
    if (device.serialized) {
        KeWaitForSingleObject(&device.gate, Executive, KernelMode, FALSE, nullptr);
        request->holds_gate = true;
    }
    // Readers take the state lock; the record is this thread's alone until
    // the minidriver has it, so a store is enough.
    request->recognised.store(true, std::memory_order_release);
    check_delivery_level("a request delivered", KeGetCurrentIrql());
    device.hw.HwReceivePacket(&request->srb);
    check_delivery_level("HwReceivePacket returned", KeGetCurrentIrql());
    return request;
}

Reply wait_for(const std::shared_ptr<RequestRecord>& request) {
    ClassDriverState& s = state();
    std::unique_lock lock(s.mutex);
    // A request finished already (most are finished on the sender's own
    // thread) needs no wait, and its event was never set: a wait would have
    // returned at once, and it is no point where another thread could run.
    if (!request->completed) {
        // Told under the lock, so that the completion, which reads it under
        // the same lock, sets the event this wait is about to take.
        request->waiting = true;
        request->done_dirty = true;
        lock.unlock();
        KeWaitForSingleObject(&request->done, Executive, KernelMode, FALSE, nullptr);
        lock.lock();
    }
    retire(s, request);
    return Reply{request->srb.Status, request->srb.ActualBytesTransferred, request->completed_by,
                 request->completed_at};
}

bool is_finished(const RequestRecord& request) {
    ClassDriverState& s = state();
    std::lock_guard lock(s.mutex);
    return request.completed;
}

std::size_t outstanding(const Device& device) {
    ClassDriverState& s = state();
    std::lock_guard lock(s.mutex);
    std::size_t count = 0;
    for (const auto& [srb, request] : s.requests)
        if (request->device == &device && request->recognised && !request->completed)
            ++count;
    return count;
}

std::string describe_outstanding(const Device& device) {
    ClassDriverState& s = state();
    std::lock_guard lock(s.mutex);
    std::string text;
    for (const auto& [srb, request] : s.requests)
        if (request->device == &device && request->recognised && !request->completed)
            text += "\n  " + describe(*request);
    return text;
}

void forget_requests(Device& device) {
    ClassDriverState& s = state();
    std::lock_guard lock(s.mutex);
    for (auto it = s.requests.begin(); it != s.requests.end();) {
        if (it->second->device != &device) {
            ++it;
            continue;
        }
        // A ticket that outlives its device must not retire into it.
        it->second->waited = true;
        it->second->recognised = false;
        it = s.requests.erase(it);
    }
    device.retired.clear();
    device.spares.clear();
}

} // namespace sc::detail
