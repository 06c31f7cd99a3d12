#include "tests/load/pending_request.h"

#include "platform/streamclass/property_checks.h"

namespace loadtest {

PendingRequest::PendingRequest(sc::Adapter& adapter, sc::Verb verb, const GUID& set, ULONG id,
                               const void* record, ULONG size)
    : buffers_(std::make_unique<Buffers>()) {
    const auto* bytes = static_cast<const unsigned char*>(record);
    buffers_->property.assign(bytes, bytes + size);
    buffers_->data.assign(bytes, bytes + size);
    for (std::vector<unsigned char>* buffer : {&buffers_->property, &buffers_->data}) {
        auto* header = reinterpret_cast<KSPROPERTY*>(buffer->data());
        header->Set = set;
        header->Id = id;
        header->Flags = verb == sc::Verb::Get ? KSPROPERTY_TYPE_GET : KSPROPERTY_TYPE_SET;
    }

    const HW_STREAM_HEADER* published = adapter.stream_header();
    if (!adapter.running() || published == nullptr) {
        refused_.status = STATUS_INVALID_DEVICE_STATE;
        return;
    }
    sc::detail::PropertyCheck check = sc::detail::check_property(
        *published, verb, set, id, buffers_->property.data(), size, buffers_->data.data(), size);
    if (!NT_SUCCESS(check.status)) {
        refused_.status = check.status;
        return;
    }

    STREAM_PROPERTY_DESCRIPTOR& descriptor = buffers_->descriptor;
    descriptor.Property = reinterpret_cast<PKSPROPERTY>(buffers_->property.data());
    descriptor.PropertySetID = check.set_index;
    descriptor.PropertyInfo = buffers_->data.data();
    descriptor.PropertyInputSize = size;
    descriptor.PropertyOutputSize = size;
    const SRB_COMMAND command =
        verb == sc::Verb::Get ? SRB_GET_DEVICE_PROPERTY : SRB_SET_DEVICE_PROPERTY;
    ticket_ = adapter.submit(command, [&descriptor](HW_STREAM_REQUEST_BLOCK& srb) {
        srb.CommandData.PropertyInfo = &descriptor;
    });
    delivered_ = true;
}

PendingRequest PendingRequest::command(sc::Adapter& adapter, SRB_COMMAND command) {
    PendingRequest request;
    request.buffers_ = std::make_unique<Buffers>();
    request.ticket_ = adapter.submit(command);
    request.delivered_ = true;
    return request;
}

sc::Reply PendingRequest::wait() {
    if (!delivered_)
        return refused_;
    return ticket_.wait();
}

} // namespace loadtest
