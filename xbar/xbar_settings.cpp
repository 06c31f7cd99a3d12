// Settings of a crossbar device, through the bus-access library's registry
// calls. Read once at initialization; only the video route is written back.
#include "xbar/xbar_settings.h"

#include "shared/registry_access.h"
#include "xbar/xbar_debug.h"
#include "xbar/xbar_pins.h"
#include "xbar/xbar_routes.h"

#define LAST_VIDEO_SOURCE_SIZE 4
#define AUDIO_TYPE_SIZE 10

// Reads one value into Buffer; FALSE, with Buffer as it was, when it cannot.
static BOOL XBarReadValue(HANDLE Key, PCSTR Name, PVOID Buffer, ULONG Size) {
    UNICODE_STRING name;
    if (!NT_SUCCESS(PrepareKeyName(&name, Name, -1)))
        return FALSE;
    NTSTATUS status = GetRegistryValue(Key, &name, Buffer, Size);
    RtlFreeUnicodeString(&name);
    return NT_SUCCESS(status);
}

static VOID XBarCloseKey(HANDLE Key) {
    if (!NT_SUCCESS(ZwClose(Key)))
        XBAR_WARNING("Failed to close registry key handle");
}

// The video route must name a video input; anything else starts on the tuner.
static LONG XBarCheckedVideoRoute(LONG Route) {
    const XBarPinEntry* row = XBarInputRow(Route);
    if (row == NULL || !IsVideoPinType(row->PinType))
        return XBAR_INPUT_TUNER_VIDEO;
    return Route;
}

VOID ReadRegistryValues(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PAGED_CODE();
    PXBarDeviceExtension ext = XBarExtension(pSrb);
    HANDLE key = OpenDriverKey(ext->pRealPhysicalDeviceObject);
    if (key == NULL) {
        XBAR_ERROR("ReadRegistryValues(): OpenDriverKey() failed\n");
        return;
    }

    LONG lastVideoSource = 0;
    if (XBarReadValue(key, "LastVideoSource", &lastVideoSource, LAST_VIDEO_SOURCE_SIZE))
        XBarRoutes[XBAR_OUTPUT_VIDEO] = lastVideoSource;

    // Room for a word and a little more; only the low half of the first word counts.
    ULONG audioType[(AUDIO_TYPE_SIZE + sizeof(ULONG) - 1) / sizeof(ULONG)] = {0};
    if (XBarReadValue(key, "AudioType", audioType, AUDIO_TYPE_SIZE)) {
        ext->ulAudioType = audioType[0] & 0xFFFF;
    } else {
        XBAR_PRINT_AT(XBAR_LEVEL_ERROR, XBAR_PREFIX, "ReadRegistryValues(Micronas) failed\n");
        ext->ulAudioType = XBAR_AUDIO_GPIO_SWITCH;
    }

    XBarRoutes[XBAR_OUTPUT_VIDEO] = XBarCheckedVideoRoute(XBarRoutes[XBAR_OUTPUT_VIDEO]);
    XBarRoutes[XBAR_OUTPUT_AUDIO] = XBAR_NO_INPUT;
    XBarCloseKey(key);
}

VOID WriteRegistryValues(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PAGED_CODE();
    PXBarDeviceExtension ext = XBarExtension(pSrb);
    HANDLE key = OpenDriverKey(ext->pRealPhysicalDeviceObject);
    if (key == NULL) {
        XBAR_ERROR("WriteRegistryValues(): OpenDriverKey() failed\n");
        return;
    }

    UNICODE_STRING name;
    if (NT_SUCCESS(PrepareKeyName(&name, "LastVideoSource", -1))) {
        LONG lastVideoSource = XBarRoutes[XBAR_OUTPUT_VIDEO];
        // A failed write is not looked at: the route stands, and the next
        // accepted route writes again.
        SetRegistryValue(key, &name, REG_DWORD, &lastVideoSource, sizeof(lastVideoSource));
        RtlFreeUnicodeString(&name);
    }
    XBarCloseKey(key);
}
