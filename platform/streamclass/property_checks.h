// The checks the class driver makes on a property request against the
// property tables a minidriver published in its stream header, before the
// request may reach the minidriver.
#pragma once

#include "platform/include/ks_types.h"
#include "platform/include/stream_class.h"
#include "platform/streamclass/adapter.h"

namespace sc::detail {

struct PropertyCheck {
    NTSTATUS status = STATUS_SUCCESS; // anything else: answered without the minidriver
    ULONG set_index = 0;              // the set's index in the table (PropertySetID)
    const KSPROPERTY_ITEM* item = nullptr;
};

// Unknown set or id, or a verb the item does not support: STATUS_NOT_FOUND.
// No property buffer, or a data buffer missing while its size is not zero:
// STATUS_INVALID_PARAMETER. A property buffer shorter than a KSPROPERTY or than
// MinProperty, a data buffer shorter than MinData: STATUS_BUFFER_TOO_SMALL.
PropertyCheck check_property(const HW_STREAM_HEADER& header, Verb verb, const GUID& set, ULONG id,
                             const void* property, ULONG property_size, const void* data,
                             ULONG data_size);

// A published table the class driver cannot walk (a count with no array)
// stops the run when the stream header is taken.
void check_published_tables(const HW_STREAM_HEADER& header, const char* device_name);

} // namespace sc::detail
