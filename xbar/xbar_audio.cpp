// The audio hardware behind the crossbar's audio output. All traffic goes
// through the interfaces the capture driver lent at initialization; a device
// that did not get one cannot switch its audio, and says so instead of
// calling through an empty record.
#include "xbar/xbar_audio.h"

#include "shared/btgpio.h"
#include "shared/bti2c.h"
#include "xbar/xbar_debug.h"
#include "xbar/xbar_pins.h"

#define BTSC_SHORT_MESSAGE 3
#define BTSC_LONG_MESSAGE 5

typedef struct _BTSC_MESSAGE {
    UCHAR Length;
    UCHAR Bytes[BTSC_LONG_MESSAGE];
} BTSC_MESSAGE;

// A 3-byte message is the control register (subaddress 0) and its value; a
// 5-byte one a demodulator (0x10) or DSP (0x12) register write: subaddress,
// register number, value, each high byte first.
static constinit const BTSC_MESSAGE BtscTunerAudio[] = {
    {BTSC_SHORT_MESSAGE, {0x00, 0x80, 0x00}},            // control: reset
    {BTSC_SHORT_MESSAGE, {0x00, 0x00, 0x00}},            // control: reset released
    {BTSC_LONG_MESSAGE, {0x10, 0x00, 0x30, 0x20, 0x03}}, // demodulator 0x0030 = 0x2003
    {BTSC_LONG_MESSAGE, {0x10, 0x00, 0x20, 0x00, 0x20}}, // demodulator 0x0020 = 0x0020
    {BTSC_LONG_MESSAGE, {0x12, 0x00, 0x0E, 0x24, 0x03}}, // DSP 0x000E = 0x2403
    {BTSC_LONG_MESSAGE, {0x12, 0x00, 0x08, 0x03, 0x20}}, // DSP 0x0008 = 0x0320
    {BTSC_LONG_MESSAGE, {0x12, 0x00, 0x00, 0x73, 0x00}}, // DSP 0x0000 = 0x7300
};

static constinit const BTSC_MESSAGE BtscMute[] = {
    {BTSC_LONG_MESSAGE, {0x12, 0x00, 0x00, 0x00, 0x00}}, // DSP 0x0000 = 0
    {BTSC_LONG_MESSAGE, {0x10, 0x00, 0x20, 0x00, 0x00}}, // demodulator 0x0020 = 0
    {BTSC_LONG_MESSAGE, {0x10, 0x00, 0x30, 0x00, 0x00}}, // demodulator 0x0030 = 0
};

#define COUNT_OF(a) (sizeof(a) / sizeof((a)[0]))

// ---------------------------------------------------------------- bus access

static BOOL XBarHasI2C(PXBarDeviceExtension ext) {
    if (ext->I2CInterface.i2cOpen != NULL && ext->I2CInterface.i2cAccess != NULL)
        return TRUE;
    XBAR_ERROR("no I2C interface from the capture driver: BTSC chip not reachable\n");
    return FALSE;
}

static BOOL XBarHasGPIO(PXBarDeviceExtension ext) {
    if (ext->GPIOInterface.gpioOpen != NULL && ext->GPIOInterface.gpioAccess != NULL)
        return TRUE;
    XBAR_ERROR("no GPIO interface from the capture driver: GPIO pins not reachable\n");
    return FALSE;
}

static BOOL XBarGpioWrite(PXBarDeviceExtension ext, ULONG Value, ULONG Mask) {
    if (!XBarHasGPIO(ext))
        return FALSE;
    return GPIOWrite(&ext->GPIOInterface, ext->pPhysicalDeviceObject, Value, Mask) != 0;
}

// One message, one write transaction at the standard clock.
static BOOL BtscWrite(PXBarDeviceExtension ext, const BTSC_MESSAGE* Message) {
    UCHAR bytes[BTSC_LONG_MESSAGE];
    RtlCopyMemory(bytes, Message->Bytes, Message->Length);
    return I2CWrite(&ext->I2CInterface, ext->pPhysicalDeviceObject, BTSC_I2C_ADDRESS, bytes,
                    Message->Length, I2C_CLOCK_STANDARD) != 0;
}

// ---------------------------------------------------------------- BTSC processor

// Every selection resets the processor and programs it from the start.
BOOL BTSCSelectTunerAudio(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PXBarDeviceExtension ext = XBarExtension(pSrb);
    if (!XBarHasI2C(ext))
        return FALSE;
    for (ULONG step = 0; step < COUNT_OF(BtscTunerAudio); ++step) {
        if (!BtscWrite(ext, &BtscTunerAudio[step]))
            return FALSE;
    }
    return TRUE;
}

BOOL MuteBTSCChip(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PXBarDeviceExtension ext = XBarExtension(pSrb);
    if (!XBarHasI2C(ext)) {
        XBAR_ERROR("MuteBTSCChip() failed\n");
        return FALSE;
    }
    for (ULONG step = 0; step < COUNT_OF(BtscMute); ++step) {
        if (!BtscWrite(ext, &BtscMute[step])) {
            XBAR_ERROR("MuteBTSCChip() failed\n");
            return FALSE;
        }
    }
    return TRUE;
}

// Line audio does not go through the processor: selecting it mutes the
// processor, the same as selecting no input.
VOID InitializeBTSC(LONG Input, PHW_STREAM_REQUEST_BLOCK pSrb) {
    switch (Input) {
    case XBAR_INPUT_TUNER_AUDIO:
        if (!BTSCSelectTunerAudio(pSrb))
            XBAR_ERROR("InitializeBTSC() failed\n");
        break;
    case XBAR_INPUT_LINE_AUDIO:
    case XBAR_NO_INPUT:
        if (!MuteBTSCChip(pSrb))
            XBAR_WARNING("Failed to mute BTSC chip");
        break;
    default:
        XBAR_ERROR_AND_BREAK("AdapterSetXBarProperty(): bogus route\n");
        break;
    }
}

// Pin 3 low holds the processor in reset. The tuner driver drives the same
// line for its demodulator; only the capture driver keeps the two apart.
BOOL ResetBTSCChip(PHW_STREAM_REQUEST_BLOCK pSrb) {
    PXBarDeviceExtension ext = XBarExtension(pSrb);
    XBAR_PRINT_AT(XBAR_LEVEL_ERROR, XBAR_PREFIX, "ResetBTSCChip\n");
    if (!XBarGpioWrite(ext, 0x00, BTSC_RESET_PIN_MASK)) {
        XBAR_ERROR("GPIO write LOW failed on GPIO pin 3\n");
        return FALSE;
    }
    WaitMilliseconds(BTSC_RESET_HOLD_MS);
    if (!XBarGpioWrite(ext, 0xFF, BTSC_RESET_PIN_MASK)) {
        XBAR_ERROR("GPIO write HIGH failed on GPIO pin 3\n");
        return FALSE;
    }
    // No wait after the release: the route restore that follows is the
    // processor's first use.
    return TRUE;
}

// ---------------------------------------------------------------- GPIO switch

VOID SetGpioAudioInput(LONG Input, PHW_STREAM_REQUEST_BLOCK pSrb) {
    PXBarDeviceExtension ext = XBarExtension(pSrb);
    switch (Input) {
    case XBAR_NO_INPUT:
        if (!XBarGpioWrite(ext, AUDIO_SWITCH_MUTE, AUDIO_SWITCH_PIN_MASK))
            XBAR_WARNING("Failed to set Audio mute");
        break;
    case XBAR_INPUT_TUNER_AUDIO:
        if (!XBarGpioWrite(ext, AUDIO_SWITCH_TUNER, AUDIO_SWITCH_PIN_MASK))
            XBAR_WARNING("Failed to set Audio tuner in");
        break;
    case XBAR_INPUT_LINE_AUDIO:
        if (!XBarGpioWrite(ext, AUDIO_SWITCH_LINE, AUDIO_SWITCH_PIN_MASK))
            XBAR_WARNING("Failed to set Audio line in");
        break;
    default:
        XBAR_ERROR_AND_BREAK("AdapterSetXBarProperty(): bogus route\n");
        break;
    }
}

// ---------------------------------------------------------------- dispatch by hardware

VOID SetAudioRoute(LONG Input, PHW_STREAM_REQUEST_BLOCK pSrb) {
    switch (XBarExtension(pSrb)->ulAudioType) {
    case XBAR_AUDIO_BTSC:
        InitializeBTSC(Input, pSrb);
        break;
    case XBAR_AUDIO_GPIO_SWITCH:
        SetGpioAudioInput(Input, pSrb);
        break;
    case XBAR_AUDIO_NONE:
        break;
    default:
        XBAR_ERROR("Registry key: AudioType value is invalid\n");
        break;
    }
}
