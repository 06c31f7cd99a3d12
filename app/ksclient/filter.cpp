#include "app/ksclient/filter.h"

#include "app/ksclient/guid_text.h"
#include "platform/streamclass/adapter.h"

namespace ks {

namespace {

// The platform's standard medium set, {4747B320-62CE-11CF-A5D6-28DB04C10000}:
// a pin with it connects by data format, not by a wire of its own.
constexpr GUID kStandardMediumSet = {
    0x4747B320, 0x62CE, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};

FilterDescription describe(const sc::FilterRecord& record) {
    FilterDescription d;
    d.category = record.category;
    // The record names the device; the image is the adapter's.
    d.driver = record.driver;
    if (sc::Adapter* adapter = sc::adapter_for(record)) {
        d.device = adapter->name();
        d.driver = adapter->image().name();
    }
    for (ULONG i = 0; i < record.pin_count; ++i) {
        Pin pin;
        pin.index = i;
        if (i < record.directions.size())
            pin.direction = record.directions[i] ? PinDirection::Output : PinDirection::Input;
        if (i < record.mediums.size())
            pin.medium = record.mediums[i];
        d.pins.push_back(pin);
    }
    return d;
}

} // namespace

const char* direction_name(PinDirection direction) {
    return direction == PinDirection::Output ? "output" : "input";
}

bool same_medium(const KSPIN_MEDIUM& a, const KSPIN_MEDIUM& b) {
    return same_guid(a.Set, b.Set) && a.Id == b.Id && a.Flags == b.Flags;
}

bool carries_no_medium(const KSPIN_MEDIUM& medium) {
    return same_guid(medium.Set, GUID_NULL) || same_guid(medium.Set, kStandardMediumSet);
}

Filter::Filter(sc::FilterRecord record)
    : record_(std::move(record)), description_(describe(record_)) {}

bool Filter::present() const {
    return sc::adapter_for(record_) != nullptr;
}

void Filter::fill_header(KSPROPERTY* header, const GUID& set, ULONG id, ULONG flags) {
    header->Set = set;
    header->Id = id;
    header->Flags = flags;
}

void Filter::deliver(bool is_set, const GUID& property_set, ULONG id, void* property,
                     ULONG property_size, void* data, ULONG data_size, NTSTATUS* status,
                     ULONG* bytes) const {
    sc::Adapter* adapter = sc::adapter_for(record_);
    if (adapter == nullptr) {
        // The device behind the filter was removed: as for a closed handle.
        *status = STATUS_NO_SUCH_DEVICE;
        *bytes = 0;
        return;
    }
    sc::Reply reply =
        is_set ? adapter->set_property(property_set, id, property, property_size, data, data_size)
               : adapter->get_property(property_set, id, property, property_size, data, data_size);
    *status = reply.status;
    *bytes = reply.bytes;
}

std::vector<Filter> all_filters() {
    std::vector<Filter> filters;
    for (sc::FilterRecord& record : sc::registered_filters())
        filters.emplace_back(std::move(record));
    return filters;
}

std::vector<Filter> find_filters(const GUID& category) {
    std::vector<Filter> filters;
    for (sc::FilterRecord& record : sc::filters_in_category(category))
        filters.emplace_back(std::move(record));
    return filters;
}

} // namespace ks
