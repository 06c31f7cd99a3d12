#include "xbar/xbar_pins.h"

static constexpr KSPIN_MEDIUM XBarMedium(const GUID& set) {
    KSPIN_MEDIUM medium = {};
    medium.Set = set;
    medium.Id = 0;
    medium.Flags = 0;
    return medium;
}

static constexpr KSPIN_MEDIUM XBarNoMedium() {
    return XBarMedium(GUID_NULL);
}

static constexpr XBarPinEntry XBarPin(ULONG Direction, ULONG Index, ULONG PinType,
                                      ULONG RelatedPinIndex, KSPIN_MEDIUM Medium) {
    XBarPinEntry pin = {};
    pin.Direction = Direction;
    pin.Index = Index;
    pin.PinType = PinType;
    pin.RelatedPinIndex = RelatedPinIndex;
    pin.Medium = Medium;
    return pin;
}

constinit const XBarPinEntry XBarInputPins[XBAR_INPUT_PIN_COUNT] = {
    XBarPin(KSPIN_DATAFLOW_IN, XBAR_INPUT_SVIDEO, KS_PhysConn_Video_SVideo, XBAR_INPUT_LINE_AUDIO,
            XBarNoMedium()),
    XBarPin(KSPIN_DATAFLOW_IN, XBAR_INPUT_TUNER_VIDEO, KS_PhysConn_Video_Tuner,
            XBAR_INPUT_TUNER_AUDIO, XBarMedium(XBAR_TUNER_VIDEO_MEDIUM_SET)),
    XBarPin(KSPIN_DATAFLOW_IN, XBAR_INPUT_COMPOSITE, KS_PhysConn_Video_Composite,
            XBAR_INPUT_LINE_AUDIO, XBarNoMedium()),
    XBarPin(KSPIN_DATAFLOW_IN, XBAR_INPUT_TUNER_AUDIO, KS_PhysConn_Audio_Tuner,
            XBAR_INPUT_TUNER_VIDEO, XBarMedium(XBAR_TUNER_AUDIO_MEDIUM_SET)),
    XBarPin(KSPIN_DATAFLOW_IN, XBAR_INPUT_LINE_AUDIO, KS_PhysConn_Audio_Line, XBAR_INPUT_COMPOSITE,
            XBarMedium(XBAR_LINE_AUDIO_MEDIUM_SET)),
};

constinit const XBarPinEntry XBarOutputPins[XBAR_OUTPUT_PIN_COUNT] = {
    XBarPin(KSPIN_DATAFLOW_OUT, XBAR_OUTPUT_VIDEO, KS_PhysConn_Video_VideoDecoder,
            XBAR_OUTPUT_AUDIO, XBarMedium(XBAR_VIDEO_DECODER_MEDIUM_SET)),
    XBarPin(KSPIN_DATAFLOW_OUT, XBAR_OUTPUT_AUDIO, KS_PhysConn_Audio_AudioDecoder,
            XBAR_OUTPUT_VIDEO, XBarNoMedium()),
};

// In pin order: the five inputs, then the two outputs, as in the tables above.
constinit const KSPIN_MEDIUM XBarPinMediums[XBAR_PIN_COUNT] = {
    XBarNoMedium(),
    XBarMedium(XBAR_TUNER_VIDEO_MEDIUM_SET),
    XBarNoMedium(),
    XBarMedium(XBAR_TUNER_AUDIO_MEDIUM_SET),
    XBarMedium(XBAR_LINE_AUDIO_MEDIUM_SET),
    XBarMedium(XBAR_VIDEO_DECODER_MEDIUM_SET),
    XBarNoMedium(),
};

constinit const BOOL XBarPinDirections[XBAR_PIN_COUNT] = {FALSE, FALSE, FALSE, FALSE,
                                                          FALSE, TRUE,  TRUE};

BOOL IsAudioPinType(ULONG PinType) {
    return PinType >= KS_PhysConn_Audio_Tuner;
}

BOOL IsVideoPinType(ULONG PinType) {
    return PinType >= KS_PhysConn_Video_Tuner && PinType < KS_PhysConn_Audio_Tuner;
}

const XBarPinEntry* XBarInputRow(LONG Index) {
    if (Index < 0 || Index >= XBAR_INPUT_PIN_COUNT)
        return NULL;
    return &XBarInputPins[Index];
}
