// The filters an application finds: those the minidrivers registered with the
// class driver, looked up by category, with their pins, and the property calls
// that go to them through the class driver (which checks each request against
// the filter's published property tables before the driver sees it).
#pragma once

#include "platform/include/ks_types.h"
#include "platform/streamclass/filters.h"

#include <cstring>
#include <string>
#include <vector>

namespace ks {

enum class PinDirection { Input, Output };

const char* direction_name(PinDirection direction); // "input", "output"

struct Pin {
    ULONG index = 0;
    PinDirection direction = PinDirection::Output;
    KSPIN_MEDIUM medium{};
};

bool same_medium(const KSPIN_MEDIUM& a, const KSPIN_MEDIUM& b);
// A medium that names no physical connection (the null set, or the platform's
// standard medium set): pins carrying it are not joined by medium.
bool carries_no_medium(const KSPIN_MEDIUM& medium);

// What an application learns of a filter from the class driver's list.
struct FilterDescription {
    GUID category{};
    std::string driver; // image that registered it ("plimtor")
    std::string device; // class-driver device that serves it ("tuner"), "" once it is gone
    std::vector<Pin> pins;
};

// The result of one property call: the status the request finished with, the
// bytes the driver returned, the data record as it came back, and the property
// record as the driver left it (a driver may rewrite the request, as the tuner's
// mode capabilities do with Mode).
template <class S>
struct PropertyReply {
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    ULONG bytes = 0;
    S record{};
    S property{};
    bool ok() const { return NT_SUCCESS(status); }
};

class Filter {
  public:
    explicit Filter(sc::FilterRecord record);

    const FilterDescription& description() const { return description_; }
    // False once the filter's device has been removed.
    bool present() const;

    // A get of property `id` of `property_set`. `request` is the caller's
    // record: it goes to the driver as the property (with Set, Id and the verb
    // filled) and as the initial contents of the data buffer, which comes back
    // as `record`.
    template <class S>
    PropertyReply<S> get(const GUID& property_set, ULONG id, const S& request = S{}) const {
        return call<S>(false, property_set, id, request);
    }
    // A set of property `id` of `property_set` to the value in `value`.
    template <class S>
    PropertyReply<S> set(const GUID& property_set, ULONG id, const S& value) const {
        return call<S>(true, property_set, id, value);
    }

  private:
    template <class S>
    PropertyReply<S> call(bool is_set, const GUID& property_set, ULONG id, const S& value) const {
        PropertyReply<S> reply;
        reply.property = value;
        reply.record = value;
        ULONG flags = is_set ? KSPROPERTY_TYPE_SET : KSPROPERTY_TYPE_GET;
        fill_header(&reply.property.Property, property_set, id, flags);
        fill_header(&reply.record.Property, property_set, id, flags);
        deliver(is_set, property_set, id, &reply.property, sizeof(S), &reply.record, sizeof(S),
                &reply.status, &reply.bytes);
        return reply;
    }
    static void fill_header(KSPROPERTY* header, const GUID& set, ULONG id, ULONG flags);
    void deliver(bool is_set, const GUID& property_set, ULONG id, void* property,
                 ULONG property_size, void* data, ULONG data_size, NTSTATUS* status,
                 ULONG* bytes) const;

    sc::FilterRecord record_;
    FilterDescription description_;
};

// The filters registered now, in registration order.
std::vector<Filter> all_filters();
std::vector<Filter> find_filters(const GUID& category);

} // namespace ks
