// Programming the tuner module's PLL over I2C and waiting for it to lock.
#pragma once

#include "tuner/tuner_extension.h"

#define TUNER_STATUS_PLL_LOCKED 0x40
#define TUNER_STATUS_OFFSET_MASK 0x07
#define TUNER_CONTROL_CHARGE_PUMP 0x40
#define TUNER_LOCK_POLLS 200

// Writes the PLL for the current mode with the band control word Cntrl and
// waits for lock; FALSE only when a PLL write failed.
BOOL TunerProgramFrequency(PHW_STREAM_REQUEST_BLOCK pSrb, ULONG Frequency, USHORT Cntrl);
BOOL TunerSetFrequencyTV(PHW_STREAM_REQUEST_BLOCK pSrb, ULONG Frequency, USHORT Cntrl);
BOOL TunerSetFrequencyATSC(PHW_STREAM_REQUEST_BLOCK pSrb, ULONG Frequency, USHORT Cntrl);

// Reads the tuner's status byte; the byte is 0 when the read failed.
BOOL TunerReadStatusByte(PTunerDeviceExtension ext, PUCHAR Status);

VOID TunerDelay(ULONG Milliseconds);
