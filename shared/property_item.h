// One entry of a driver's property table: gettable always, settable when
// asked, the same minimum size for the property record and its data (the
// records of both drivers' sets carry their value inside the property record).
#pragma once

#include "platform/include/ks_types.h"

constexpr KSPROPERTY_ITEM PropertyItem(ULONG Id, BOOLEAN Set, ULONG Size, ULONG SerializedSize) {
    KSPROPERTY_ITEM item = {};
    item.PropertyId = Id;
    item.GetSupported = TRUE;
    item.MinProperty = Size;
    item.MinData = Size;
    if (Set)
        item.SetSupported = TRUE;
    item.SerializedSize = SerializedSize;
    return item;
}
