// Statuses the class driver answers with on its own, without reaching the
// minidriver. They are the platform's values; kept here because only the host
// side (class driver, its clients and tests) uses them.
#pragma once

#include "platform/include/nt_types.h"

// A property set or property id the filter does not publish, or a verb (get,
// set) its property item does not support.
#ifndef STATUS_NOT_FOUND
#define STATUS_NOT_FOUND ((NTSTATUS)0xC0000225L)
#endif
// A registration record whose size field is not that of HW_INITIALIZATION_DATA.
#ifndef STATUS_REVISION_MISMATCH
#define STATUS_REVISION_MISMATCH ((NTSTATUS)0xC0000059L)
#endif
// A request to a device that is not running (initialization failed, or stopped).
#ifndef STATUS_INVALID_DEVICE_STATE
#define STATUS_INVALID_DEVICE_STATE ((NTSTATUS)0xC0000184L)
#endif
// A second registration for a driver object that is already registered.
#ifndef STATUS_INVALID_DEVICE_REQUEST
#define STATUS_INVALID_DEVICE_REQUEST ((NTSTATUS)0xC0000010L)
#endif
