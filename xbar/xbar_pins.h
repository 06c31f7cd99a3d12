// The crossbar filter's pins: five inputs (S-Video, tuner video, composite,
// tuner audio, line audio) and two outputs (video decoder, audio decoder).
// The tuner video input carries the medium of the tuner filter's video
// output, which is how an application joins the two filters.
#pragma once

#include "platform/include/ks_types.h"

#define XBAR_INPUT_PIN_COUNT 5
#define XBAR_OUTPUT_PIN_COUNT 2
#define XBAR_PIN_COUNT (XBAR_INPUT_PIN_COUNT + XBAR_OUTPUT_PIN_COUNT)

// Input and output indices of the pins the driver names.
#define XBAR_INPUT_SVIDEO 0
#define XBAR_INPUT_TUNER_VIDEO 1
#define XBAR_INPUT_COMPOSITE 2
#define XBAR_INPUT_TUNER_AUDIO 3
#define XBAR_INPUT_LINE_AUDIO 4
#define XBAR_OUTPUT_VIDEO 0
#define XBAR_OUTPUT_AUDIO 1

// No input: the audio output muted.
#define XBAR_NO_INPUT (-1)

// {A19DC0E0-3B39-11D1-905F-0000C0CC16BA}
DEFINE_NT_GUID(XBAR_TUNER_VIDEO_MEDIUM_SET, 0xA19DC0E0, 0x3B39, 0x11D1, 0x90, 0x5F, 0x00, 0x00,
               0xC0, 0xCC, 0x16, 0xBA);
// {A19DC0E3-3B39-11D1-905F-0000C0CC16BA}
DEFINE_NT_GUID(XBAR_TUNER_AUDIO_MEDIUM_SET, 0xA19DC0E3, 0x3B39, 0x11D1, 0x90, 0x5F, 0x00, 0x00,
               0xC0, 0xCC, 0x16, 0xBA);
// {A19DC0E4-3B39-11D1-905F-0000C0CC16BA}
DEFINE_NT_GUID(XBAR_VIDEO_DECODER_MEDIUM_SET, 0xA19DC0E4, 0x3B39, 0x11D1, 0x90, 0x5F, 0x00, 0x00,
               0xC0, 0xCC, 0x16, 0xBA);
// {A19DC0E5-3B39-11D1-905F-0000C0CC16BA}
DEFINE_NT_GUID(XBAR_LINE_AUDIO_MEDIUM_SET, 0xA19DC0E5, 0x3B39, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0,
               0xCC, 0x16, 0xBA);

// One pin: the same fields, in the same order, as the tail of the pin
// information record. A medium of all zeros means the pin has none.
typedef struct _XBarPinEntry {
    ULONG Direction; // KSPIN_DATAFLOW_IN or KSPIN_DATAFLOW_OUT
    ULONG Index;     // within its direction; its row number
    ULONG PinType;   // physical connector type
    ULONG RelatedPinIndex;
    KSPIN_MEDIUM Medium;
} XBarPinEntry;

extern const XBarPinEntry XBarInputPins[XBAR_INPUT_PIN_COUNT];
extern const XBarPinEntry XBarOutputPins[XBAR_OUTPUT_PIN_COUNT];

// All seven pins, inputs first, for the filter registration.
extern const KSPIN_MEDIUM XBarPinMediums[XBAR_PIN_COUNT];
extern const BOOL XBarPinDirections[XBAR_PIN_COUNT];

// Audio types from 0x1000 up, video types from 1 to 0xFFF; 0 is neither.
BOOL IsAudioPinType(ULONG PinType);
BOOL IsVideoPinType(ULONG PinType);

// The input row of an input index, or none when the index names no row.
const XBarPinEntry* XBarInputRow(LONG Index);
