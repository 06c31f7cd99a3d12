#include "platform/streamclass/property_checks.h"

#include "platform/kernel/hk_core.h"

#include <cstdio>
#include <cstring>

namespace sc::detail {
namespace {

// A property item says "supported" either with a handler or with a BOOLEAN
// written over the same field; any non-zero byte means yes.
bool supported(const void* field) {
    unsigned char bytes[sizeof(PFNKSHANDLER)];
    std::memcpy(bytes, field, sizeof bytes);
    for (unsigned char b : bytes)
        if (b != 0)
            return true;
    return false;
}

bool verb_supported(const KSPROPERTY_ITEM& item, Verb verb) {
    return verb == Verb::Get ? supported(&item.GetPropertyHandler)
                             : supported(&item.SetPropertyHandler);
}

const KSPROPERTY_ITEM* find_item(const KSPROPERTY_SET& set, ULONG id) {
    for (ULONG i = 0; i < set.PropertiesCount; ++i)
        if (set.PropertyItem[i].PropertyId == id)
            return &set.PropertyItem[i];
    return nullptr;
}

} // namespace

PropertyCheck check_property(const HW_STREAM_HEADER& header, Verb verb, const GUID& set, ULONG id,
                             const void* property, ULONG property_size, const void* data,
                             ULONG data_size) {
    PropertyCheck check;
    if (property == nullptr || (data == nullptr && data_size != 0)) {
        check.status = STATUS_INVALID_PARAMETER;
        return check;
    }
    if (property_size < sizeof(KSPROPERTY)) {
        check.status = STATUS_BUFFER_TOO_SMALL;
        return check;
    }
    check.status = STATUS_NOT_FOUND;
    for (ULONG i = 0; i < header.NumDevPropArrayEntries; ++i) {
        const KSPROPERTY_SET& candidate = header.DevicePropertiesArray[i];
        if (candidate.Set == nullptr || std::memcmp(candidate.Set, &set, sizeof(GUID)) != 0)
            continue;
        check.set_index = i;
        check.item = find_item(candidate, id);
        break;
    }
    if (check.item == nullptr || !verb_supported(*check.item, verb))
        return check;
    if (property_size < check.item->MinProperty || data_size < check.item->MinData) {
        check.status = STATUS_BUFFER_TOO_SMALL;
        return check;
    }
    check.status = STATUS_SUCCESS;
    return check;
}

void check_published_tables(const HW_STREAM_HEADER& header, const char* device_name) {
    char reason[160];
    if (header.NumDevPropArrayEntries != 0 && header.DevicePropertiesArray == nullptr) {
        std::snprintf(reason, sizeof reason,
                      "'%s' publishes %u property sets and no property set table", device_name,
                      static_cast<unsigned>(header.NumDevPropArrayEntries));
        hk::bug_check("SRB_GET_STREAM_INFO", reason);
    }
    for (ULONG i = 0; i < header.NumDevPropArrayEntries; ++i) {
        const KSPROPERTY_SET& set = header.DevicePropertiesArray[i];
        if (set.Set == nullptr || (set.PropertiesCount != 0 && set.PropertyItem == nullptr)) {
            std::snprintf(reason, sizeof reason,
                          "'%s' property set %u has no GUID or no item table", device_name,
                          static_cast<unsigned>(i));
            hk::bug_check("SRB_GET_STREAM_INFO", reason);
        }
    }
}

} // namespace sc::detail
