// The tuner property set, PROPSETID_TUNER: capabilities, mode, standard,
// frequency, input and status. The class driver has checked each request
// against the table below (ids, verbs and minimum sizes) before it reaches us.
#include "tuner/tuner_properties.h"

#include "tuner/tuner_band_words.h"
#include "tuner/tuner_debug.h"
#include "tuner/tuner_demod.h"
#include "tuner/tuner_frequency.h"
#include "tuner/tuner_pins.h"
#include "tuner/tuner_pll.h"
#include "shared/property_item.h"

// ---------------------------------------------------------------- the table

#define TUNER_PROPERTY_ITEMS 7

static constinit const KSPROPERTY_ITEM TunerProperties[TUNER_PROPERTY_ITEMS] = {
    PropertyItem(KSPROPERTY_TUNER_CAPS, FALSE, sizeof(KSPROPERTY_TUNER_CAPS_S), 0),
    PropertyItem(KSPROPERTY_TUNER_MODE_CAPS, FALSE, sizeof(KSPROPERTY_TUNER_MODE_CAPS_S), 0),
    PropertyItem(KSPROPERTY_TUNER_MODE, TRUE, sizeof(KSPROPERTY_TUNER_MODE_S), 0),
    PropertyItem(KSPROPERTY_TUNER_STANDARD, TRUE, sizeof(KSPROPERTY_TUNER_STANDARD_S),
                 sizeof(KSPROPERTY_TUNER_STANDARD_S)),
    PropertyItem(KSPROPERTY_TUNER_FREQUENCY, TRUE, sizeof(KSPROPERTY_TUNER_FREQUENCY_S),
                 sizeof(KSPROPERTY_TUNER_FREQUENCY_S)),
    PropertyItem(KSPROPERTY_TUNER_INPUT, TRUE, sizeof(KSPROPERTY_TUNER_INPUT_S),
                 sizeof(KSPROPERTY_TUNER_INPUT_S)),
    PropertyItem(KSPROPERTY_TUNER_STATUS, FALSE, sizeof(KSPROPERTY_TUNER_STATUS_S),
                 sizeof(KSPROPERTY_TUNER_STATUS_S)),
};

constinit const KSPROPERTY_SET TunerPropertySet[TUNER_PROPERTY_SET_COUNT] = {
    {&PROPSETID_TUNER, TUNER_PROPERTY_ITEMS, TunerProperties, 0, NULL},
};

// ---------------------------------------------------------------- helpers

BOOL TunerCompareGuid(const GUID* a, const GUID* b) {
    ULONG wordsA[4];
    ULONG wordsB[4];
    RtlCopyMemory(wordsA, a, sizeof(wordsA));
    RtlCopyMemory(wordsB, b, sizeof(wordsB));
    for (int i = 0; i < 4; ++i) {
        if (wordsA[i] != wordsB[i])
            return FALSE;
    }
    return TRUE;
}

static PSTREAM_PROPERTY_DESCRIPTOR PropertyDescriptor(PHW_STREAM_REQUEST_BLOCK pSrb) {
    return pSrb->CommandData.PropertyInfo;
}

// The lock bits 0-2 read as the PLL's distance from the wanted frequency.
static LONG PllOffsetFromStatus(UCHAR Status) {
    static const LONG offsets[8] = {-2, -1, 0, 1, 2, 2, 2, 2};
    return offsets[Status & TUNER_STATUS_OFFSET_MASK];
}

LONG TunerGetStatus(PHW_STREAM_REQUEST_BLOCK pSrb, PULONG Busy) {
    PTunerDeviceExtension ext = TunerExtension(pSrb);
    UCHAR status;
    TunerReadStatusByte(ext, &status);

    if (!(status & TUNER_STATUS_PLL_LOCKED)) {
        *Busy = 1;
        return 0;
    }
    *Busy = 0;
    if (ext->ulTunerMode == KSPROPERTY_TUNER_MODE_ATSC)
        return 0;
    return PllOffsetFromStatus(status);
}

BOOL TunerSetStandard(PHW_STREAM_REQUEST_BLOCK pSrb, ULONG Standard) {
    return TRUE;
}

// ---------------------------------------------------------------- get

static VOID GetCaps(PTunerDeviceExtension ext, PVOID data) {
    PKSPROPERTY_TUNER_CAPS_S caps = (PKSPROPERTY_TUNER_CAPS_S)data;
    caps->ModesSupported = ext->ulModesSupported;
    caps->VideoMedium = TunerPinMediums[TUNER_VIDEO_PIN];
    caps->TVAudioMedium = TunerPinMediums[TUNER_TVAUDIO_PIN];
    RtlZeroMemory(&caps->RadioAudioMedium, sizeof(caps->RadioAudioMedium));
}

// The answer describes the current mode, whatever mode was asked for, and the
// caller's request is rewritten to say which.
static VOID GetModeCaps(PTunerDeviceExtension ext, PKSPROPERTY property, PVOID data) {
    ((PKSPROPERTY_TUNER_MODE_CAPS_S)property)->Mode = ext->ulTunerMode;
    PKSPROPERTY_TUNER_MODE_CAPS_S caps = (PKSPROPERTY_TUNER_MODE_CAPS_S)data;
    caps->StandardsSupported = ext->ulStandardsSupported;
    caps->MinFrequency = ext->ulMinFrequency;
    caps->MaxFrequency = ext->ulMaxFrequency;
    caps->TuningGranularity = ext->ulTuningGranularity;
    caps->NumberOfInputs = ext->ulNumberOfInputs;
    caps->SettlingTime = ext->ulSettlingTime;
    caps->Strategy = ext->ulStrategy;
}

static VOID GetStatus(PHW_STREAM_REQUEST_BLOCK pSrb, PVOID data) {
    PTunerDeviceExtension ext = TunerExtension(pSrb);
    PKSPROPERTY_TUNER_STATUS_S status = (PKSPROPERTY_TUNER_STATUS_S)data;
    ULONG busy = 0;
    LONG offset = TunerGetStatus(pSrb, &busy);
    status->Busy = busy;
    status->PLLOffset = (ULONG)offset;
    status->CurrentFrequency = ext->ulCurrentFrequency;
    if (ext->ulTunerMode == KSPROPERTY_TUNER_MODE_ATSC)
        status->SignalStrength = DemodIsLocked(ext) ? 100 : 0;
}

VOID AdapterGetTunerProperty(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PTunerDeviceExtension ext = TunerExtension(pSrb);
    PSTREAM_PROPERTY_DESCRIPTOR spd = PropertyDescriptor(pSrb);
    PVOID data = spd->PropertyInfo;
    ULONG id = spd->Property->Id;

    pSrb->ActualBytesTransferred = 0;
    switch (id) {
    case KSPROPERTY_TUNER_CAPS:
        GetCaps(ext, data);
        pSrb->ActualBytesTransferred = sizeof(KSPROPERTY_TUNER_CAPS_S);
        break;
    case KSPROPERTY_TUNER_MODE_CAPS:
        GetModeCaps(ext, spd->Property, data);
        pSrb->ActualBytesTransferred = sizeof(KSPROPERTY_TUNER_MODE_CAPS_S);
        break;
    case KSPROPERTY_TUNER_MODE:
        ((PKSPROPERTY_TUNER_MODE_S)data)->Mode = ext->ulTunerMode;
        pSrb->ActualBytesTransferred = sizeof(KSPROPERTY_TUNER_MODE_S);
        break;
    case KSPROPERTY_TUNER_STANDARD:
        ((PKSPROPERTY_TUNER_STANDARD_S)data)->Standard = ext->ulStandardsSupported;
        pSrb->ActualBytesTransferred = sizeof(KSPROPERTY_TUNER_STANDARD_S);
        break;
    case KSPROPERTY_TUNER_FREQUENCY:
        // The table offers the get; the answer is the frequency last tuned.
        ((PKSPROPERTY_TUNER_FREQUENCY_S)data)->Frequency = ext->ulCurrentFrequency;
        pSrb->ActualBytesTransferred = sizeof(KSPROPERTY_TUNER_FREQUENCY_S);
        break;
    case KSPROPERTY_TUNER_INPUT:
        ((PKSPROPERTY_TUNER_INPUT_S)data)->InputIndex = ext->ulTunerInput;
        pSrb->ActualBytesTransferred = sizeof(KSPROPERTY_TUNER_INPUT_S);
        break;
    case KSPROPERTY_TUNER_STATUS:
        GetStatus(pSrb, data);
        pSrb->ActualBytesTransferred = sizeof(KSPROPERTY_TUNER_STATUS_S);
        break;
    default:
        TUNER_TRACE("AdapterGetTunerProperty( <other> 0x%08X )", id);
        pSrb->Status = STATUS_NOT_IMPLEMENTED;
        break;
    }
}

// ---------------------------------------------------------------- set

VOID AdapterSetTunerProperty(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PTunerDeviceExtension ext = TunerExtension(pSrb);
    PSTREAM_PROPERTY_DESCRIPTOR spd = PropertyDescriptor(pSrb);
    PVOID data = spd->PropertyInfo;
    ULONG id = spd->Property->Id;

    pSrb->Status = STATUS_SUCCESS;
    switch (id) {
    case KSPROPERTY_TUNER_MODE:
        // Stored as given; TunerSetTunerMode decides what the tuner makes of it.
        ext->ulTunerMode = ((PKSPROPERTY_TUNER_MODE_S)data)->Mode;
        TunerSetTunerMode(pSrb);
        break;
    case KSPROPERTY_TUNER_STANDARD:
        TunerSetStandard(pSrb, ((PKSPROPERTY_TUNER_STANDARD_S)data)->Standard);
        break;
    case KSPROPERTY_TUNER_FREQUENCY:
        TunerSetFrequency(pSrb, ((PKSPROPERTY_TUNER_FREQUENCY_S)data)->Frequency);
        break;
    case KSPROPERTY_TUNER_INPUT:
        ext->ulTunerInput = ((PKSPROPERTY_TUNER_INPUT_S)data)->InputIndex;
        TunerSetTunerInput(pSrb);
        break;
    default:
        TUNER_TRACE("AdapterSetTunerProperty( <other> 0x%08X )", id);
        pSrb->Status = STATUS_NOT_IMPLEMENTED;
        break;
    }
}

// ---------------------------------------------------------------- entry points

VOID AdapterGetProperty(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PSTREAM_PROPERTY_DESCRIPTOR spd = PropertyDescriptor(pSrb);
    if (!TunerCompareGuid(&spd->Property->Set, &PROPSETID_TUNER)) {
        TUNER_TRACE("AdapterGetProperty unrecognized GUID: pSrb(%x), pSPD->Property->Set(%x)\n",
                    (ULONG)(ULONG_PTR)pSrb, spd->Property->Set.Data1);
        pSrb->Status = STATUS_INVALID_PARAMETER;
        return;
    }
    AdapterGetTunerProperty(pSrb);
}

VOID AdapterSetProperty(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PSTREAM_PROPERTY_DESCRIPTOR spd = PropertyDescriptor(pSrb);
    if (!TunerCompareGuid(&spd->Property->Set, &PROPSETID_TUNER)) {
        TUNER_TRACE("AdapterSetProperty unrecognized GUID: pSrb(%x), pSPD->Property->Set(%x)\n",
                    (ULONG)(ULONG_PTR)pSrb, spd->Property->Set.Data1);
        pSrb->Status = STATUS_INVALID_PARAMETER;
        return;
    }
    AdapterSetTunerProperty(pSrb);
}
