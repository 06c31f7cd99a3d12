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

std::shared_ptr<RequestRecord> make_request(Device& device, SRB_COMMAND command) {
    auto request = std::make_shared<RequestRecord>();
    request->device = &device;
    HW_STREAM_REQUEST_BLOCK& srb = request->srb;
    std::memset(&srb, 0, sizeof srb);
    srb.SizeOfThisPacket = sizeof(HW_STREAM_REQUEST_BLOCK);
    srb.Command = command;
    srb.HwDeviceExtension = device.extension;
    if (device.hw.PerRequestExtensionSize != 0) {
        request->extension.reset(new std::byte[device.hw.PerRequestExtensionSize]());
        srb.SRBExtension = request->extension.get();
    }
    KeInitializeEvent(&request->done, NotificationEvent, FALSE);
    request->sent_at = hk::now();
    request->sender = hk::current_thread_name();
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

// Called with the state lock held.
void retire(ClassDriverState& s, const std::shared_ptr<RequestRecord>& request) {
    if (request->waited)
        return;
    request->waited = true;
    Device& device = *request->device;
    if (device.generation != s.generation)
        return;
    device.retired.push_back(request);
    while (device.retired.size() > kRetiredRequestsKept) {
        s.requests.erase(&device.retired.front()->srb);
        device.retired.pop_front();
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
    {
        ClassDriverState& s = state();
        std::lock_guard lock(s.mutex);
        s.requests[&request->srb] = request;
    }
    check_delivery_level("a request delivered", KeGetCurrentIrql());
    device.hw.HwReceivePacket(&request->srb);
    check_delivery_level("HwReceivePacket returned", KeGetCurrentIrql());
    return request;
}

Reply wait_for(const std::shared_ptr<RequestRecord>& request) {
    KeWaitForSingleObject(&request->done, Executive, KernelMode, FALSE, nullptr);
    ClassDriverState& s = state();
    std::lock_guard lock(s.mutex);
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
        if (request->device == &device && !request->completed)
            ++count;
    return count;
}

std::string describe_outstanding(const Device& device) {
    ClassDriverState& s = state();
    std::lock_guard lock(s.mutex);
    std::string text;
    for (const auto& [srb, request] : s.requests)
        if (request->device == &device && !request->completed)
            text += "\n  " + describe(*request);
    return text;
}

void forget_requests(const Device& device) {
    ClassDriverState& s = state();
    std::lock_guard lock(s.mutex);
    for (auto it = s.requests.begin(); it != s.requests.end();) {
        if (it->second->device != &device) {
            ++it;
            continue;
        }
        // A ticket that outlives its device must not retire into it.
        it->second->waited = true;
        it = s.requests.erase(it);
    }
}

} // namespace sc::detail
