// Switching the card's audio path. Which hardware does it is the device's
// AudioType setting: a switch on GPIO pins, a BTSC stereo audio processor on
// the I2C bus (its reset line on GPIO pin 3), or none. The driver keeps no
// state of the hardware: each route is written in full.
#pragma once

#include "xbar/xbar_extension.h"

// The BTSC processor's write address byte and its reset line.
#define BTSC_I2C_ADDRESS 0x80
#define BTSC_RESET_PIN_MASK 0x08
#define BTSC_RESET_HOLD_MS 5

// The GPIO audio switch: pins 0 to 4 and 7, and a pattern per input.
#define AUDIO_SWITCH_PIN_MASK 0x9F
#define AUDIO_SWITCH_MUTE 0x83
#define AUDIO_SWITCH_TUNER 0x0E
#define AUDIO_SWITCH_LINE 0x8A

// Applies an audio route (input 3, 4 or -1 for none) as ulAudioType says.
VOID SetAudioRoute(LONG Input, PHW_STREAM_REQUEST_BLOCK pSrb);

// The BTSC processor's route: tuner audio, or muted for line audio and none.
VOID InitializeBTSC(LONG Input, PHW_STREAM_REQUEST_BLOCK pSrb);
// The register sequences; TRUE when every message was written.
BOOL BTSCSelectTunerAudio(PHW_STREAM_REQUEST_BLOCK pSrb);
BOOL MuteBTSCChip(PHW_STREAM_REQUEST_BLOCK pSrb);

// The GPIO switch's route.
VOID SetGpioAudioInput(LONG Input, PHW_STREAM_REQUEST_BLOCK pSrb);

// Pulses the BTSC processor's reset line; TRUE when both writes went through.
BOOL ResetBTSCChip(PHW_STREAM_REQUEST_BLOCK pSrb);
