// The library's inner operations: the start and restart programs, acquisition
// and tracking, reached from NxtStart through NxtDispatch. They run on the
// tracking thread holding startMutex.
#pragma once

#include "demod/nxt_library.h"
#include "demod/nxt_primitives.h"

// Start and restart programs. high and low go to registers 0x42-0x43, final is
// the last value of register 0x40; moving, setup and table are flags.
VOID EqualReStart(TunerDeviceExtension* ext, UCHAR high, UCHAR low, UCHAR final, UCHAR moving,
                  UCHAR setup, UCHAR table);
VOID cochannelReStart(TunerDeviceExtension* ext, UCHAR high, UCHAR low, UCHAR setup);
VOID staticReStart(TunerDeviceExtension* ext, UCHAR high, UCHAR low, UCHAR final, UCHAR table);
VOID dynamicReStart(TunerDeviceExtension* ext, UCHAR high, UCHAR low, UCHAR final, UCHAR table);
VOID go_QAM256(TunerDeviceExtension* ext, NxtChannel* channel);
VOID go_QAM64(TunerDeviceExtension* ext, NxtChannel* channel);

// Acquisition.
VOID ConfigTerr(TunerDeviceExtension* ext, NxtChannel* channel, UCHAR useTable);
VOID ConfigAuto(TunerDeviceExtension* ext, NxtChannel* channel);
VOID DirectTune(TunerDeviceExtension* ext, NxtChannel* channel);
VOID go_8VSB(TunerDeviceExtension* ext, NxtChannel* channel);
BOOLEAN genericAcquire(TunerDeviceExtension* ext, NxtChannel* channel);
BOOLEAN checkLock(TunerDeviceExtension* ext);

// Equalizer tap statistics.
VOID measure(TunerDeviceExtension* ext, NxtChannel* channel);
VOID readTaps(TunerDeviceExtension* ext, LONG* snapshot, LONG first, LONG last);
VOID segmentSums(LONG first, LONG last, LONG* change, LONG* magnitude);

// Tracking.
VOID ActiveTracking(TunerDeviceExtension* ext, NxtChannel* channel);
VOID trackVSB(TunerDeviceExtension* ext, NxtChannel* channel);
VOID trackQAM256(TunerDeviceExtension* ext, NxtChannel* channel);
VOID trackQAM64(TunerDeviceExtension* ext, NxtChannel* channel);

// Start, stop and the context.
VOID NxtDispatch(TunerDeviceExtension* ext);
VOID ReadRegTrackingTime(TunerDeviceExtension* ext);
VOID NxtChipReset(TunerDeviceExtension* ext);
