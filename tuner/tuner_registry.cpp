// Reading the tuner settings. A missing key or value never stops the driver:
// a failed read resets all five settings to their defaults, those read before
// it included, and the values read after it overwrite their defaults again.
#include "tuner/tuner_registry.h"

#include "shared/registry_access.h"
#include "tuner/tuner_debug.h"

typedef enum _TUNER_SETTING {
    TunerSettingType,
    TunerSettingBrand,
    TunerSettingI2CAddress,
    TunerSettingInput,
    TunerSettingMode,
} TUNER_SETTING;

typedef struct _TUNER_SETTING_NAME {
    TUNER_SETTING Setting;
    PCSTR Name;
    PCSTR ReadFailed;
} TUNER_SETTING_NAME;

// In the order they are read.
static const TUNER_SETTING_NAME TunerSettings[] = {
    {TunerSettingType, "TunerType",
     "TunerReadRegistryValues(): GetRegistryValue(TunerType) failed\n"},
    {TunerSettingBrand, "TunerBrand",
     "TunerReadRegistryValues(): GetRegistryValue(TunerBrand) failed\n"},
    {TunerSettingI2CAddress, "TunerI2CAddress",
     "TunerReadRegistryValues(): GetRegistryValue(TunerI2CAddress) failed\n"},
    {TunerSettingInput, "TunerInput",
     "TunerReadRegistryValues(): GetRegistryValue(TunerInput) failed\n"},
    {TunerSettingMode, "TunerMode",
     "TunerReadRegistryValues(): GetRegistryValue(TunerMode) failed\n"},
};

#define COUNT_OF(array) (sizeof(array) / sizeof((array)[0]))

VOID TunerSetDefaultValues(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PTunerDeviceExtension ext = TunerExtension(pSrb);
    TUNER_DETAIL("TunerSetDefaultValues(): defaulting to NTSC-M, Temic, I2C addr 0xC2, TV Mode, "
                 "tuner input 0\n");
    ext->ulTunerType = TUNER_DEFAULT_TYPE;
    ext->ulTunerBrand = TUNER_DEFAULT_BRAND;
    ext->ucTunerI2CAddress = TUNER_DEFAULT_I2C_ADDRESS;
    ext->ulTunerMode = TUNER_DEFAULT_MODE;
    ext->ulTunerInput = TUNER_DEFAULT_INPUT;
}

static ULONG FirstFourBytes(const UCHAR* data) {
    return (ULONG)data[0] | ((ULONG)data[1] << 8) | ((ULONG)data[2] << 16) | ((ULONG)data[3] << 24);
}

// Values are taken as they are, not range-checked: the type and the address
// count by their first byte, the others by their first four.
static VOID StoreSetting(PTunerDeviceExtension ext, TUNER_SETTING Setting, const UCHAR* data) {
    switch (Setting) {
    case TunerSettingType:
        ext->ulTunerType = data[0];
        break;
    case TunerSettingBrand:
        ext->ulTunerBrand = FirstFourBytes(data);
        break;
    case TunerSettingI2CAddress:
        ext->ucTunerI2CAddress = data[0];
        break;
    case TunerSettingInput:
        ext->ulTunerInput = FirstFourBytes(data);
        break;
    case TunerSettingMode:
        ext->ulTunerMode = FirstFourBytes(data);
        break;
    }
}

static BOOLEAN ReadSetting(HANDLE key, PCSTR Name, PUCHAR data) {
    UNICODE_STRING name;
    if (!NT_SUCCESS(PrepareKeyName(&name, Name, -1)))
        return FALSE;
    // Data shorter than four bytes must not pick up what a previous read left.
    RtlZeroMemory(data, TUNER_REGISTRY_VALUE_BUFFER);
    NTSTATUS status = GetRegistryValue(key, &name, data, TUNER_REGISTRY_VALUE_BUFFER);
    RtlFreeUnicodeString(&name);
    return (BOOLEAN)NT_SUCCESS(status);
}

VOID TunerReadRegistryValues(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PTunerDeviceExtension ext = TunerExtension(pSrb);
    HANDLE key = OpenDriverKey(ext->pRealPhysicalDeviceObject);
    if (key == NULL) {
        TUNER_TRACE("TunerReadRegistryValues(): OpenDriverKey() failed\n");
        TunerSetDefaultValues(pSrb);
        return;
    }

    for (SIZE_T i = 0; i < COUNT_OF(TunerSettings); ++i) {
        UCHAR data[TUNER_REGISTRY_VALUE_BUFFER];
        if (ReadSetting(key, TunerSettings[i].Name, data)) {
            StoreSetting(ext, TunerSettings[i].Setting, data);
        } else {
            TUNER_TRACE(TunerSettings[i].ReadFailed);
            TunerSetDefaultValues(pSrb);
        }
    }

    ZwClose(key);
}

VOID TunerWriteInputValue(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PTunerDeviceExtension ext = TunerExtension(pSrb);
    HANDLE key = OpenDriverKey(ext->pRealPhysicalDeviceObject);
    if (key == NULL)
        return;

    UNICODE_STRING name;
    if (NT_SUCCESS(PrepareKeyName(&name, "TunerInput", -1))) {
        ULONG input = ext->ulTunerInput;
        SetRegistryValue(key, &name, REG_DWORD, &input, sizeof(input));
        RtlFreeUnicodeString(&name);
    }
    ZwClose(key);
}
