// The statistical look at the equalizer's taps that follows a successful 8VSB
// search: three pairs of snapshots, summed per tap segment for strength and
// movement, encoded into the channel's equalizer word and flags for go_8VSB.
#include "demod/nxt_operations.h"
#include "demod/nxt_print.h"
#include "demod/nxt_registers.h"

#define NXT_SEGMENTS 6
#define NXT_MEASURE_PASSES 3
#define NXT_WEAK_LIMIT 80

typedef struct _TapSegment {
    LONG first;
    LONG last;
    LONG strongLimit;
    LONG movingLimit;
} TapSegment;

static const TapSegment Segments[NXT_SEGMENTS] = {
    {0, 47, 1000, 650},   {48, 75, 1000, 225},  {76, 175, 861, 200},
    {176, 271, 650, 200}, {272, 399, 300, 200}, {400, 527, 300, 200},
};

// One tap read: the index goes to register 0x50, then registers 0x54-0x56 give
// the position and the value as a sign-extended 12-bit number.
static VOID ReadTap(TunerDeviceExtension* ext, UCHAR index, LONG* pos, LONG* value) {
    UCHAR result[3] = {};
    NxtWriteRegBytes(ext, NXT_REG_TAP_INDEX, 1, index);
    NxtReadReg(ext, NxtContext.i2cAddress, NXT_REG_TAP_RESULT, sizeof(result), result);
    LONG hi = result[1];
    if (hi & 0x08)
        hi = (LONG)((ULONG)hi | 0xFFFFFFF8);
    *pos = result[0];
    *value = hi * 256 + result[2];
}

// The chip reports the positions; one outside the snapshot is dropped rather
// than written past its end.
static VOID StoreTap(LONG* snapshot, LONG position, LONG value) {
    if (position >= 0 && position < NXT_TAP_ENTRIES)
        snapshot[position] = value;
}

static VOID ReadFirstGroup(TunerDeviceExtension* ext, LONG* snapshot, LONG layout) {
    LONG pos;
    LONG value;
    if (layout == 1) {
        LONG pos0;
        ReadTap(ext, 0x17, &pos0, &value);
        StoreTap(snapshot, pos0 + 1, value);
        for (UCHAR index = 0; index <= 21; index++) {
            ReadTap(ext, index, &pos, &value);
            StoreTap(snapshot, pos > pos0 ? pos + 1 : pos, value);
        }
    } else {
        for (UCHAR index = 0; index <= 22; index++) {
            ReadTap(ext, index, &pos, &value);
            StoreTap(snapshot, pos, value);
        }
    }
}

// Groups 2 to 5 hold 1.5 times the value read, rounded toward minus infinity.
static VOID ReadScaledGroup(TunerDeviceExtension* ext, LONG* snapshot, UCHAR firstIndex,
                            UCHAR reads, LONG base) {
    for (UCHAR i = 0; i < reads; i++) {
        LONG pos;
        LONG value;
        ReadTap(ext, (UCHAR)(firstIndex + i), &pos, &value);
        StoreTap(snapshot, pos + base, (value * 3) >> 1);
    }
}

VOID readTaps(TunerDeviceExtension* ext, LONG* snapshot, LONG first, LONG last) {
    NxtLock(NxtContext.lockObjectB);
    UCHAR layoutReg = 0;
    NxtReadReg(ext, NxtContext.i2cAddress, NXT_REG_TAP_LAYOUT, 1, &layoutReg);
    LONG layout = (layoutReg & 0x10) ? 1 : 0;

    if (first < 48)
        ReadFirstGroup(ext, snapshot, layout);
    if (first < 176 && last > 48)
        ReadScaledGroup(ext, snapshot, 0x40, 32, layout + 48);
    if (first < 272 && last > 176)
        ReadScaledGroup(ext, snapshot, 0x60, 16, layout + 176);
    if (first < 400 && last > 272)
        ReadScaledGroup(ext, snapshot, 0x70, 8, layout + 272);
    if (last > 400)
        ReadScaledGroup(ext, snapshot, 0x78, 8, layout + 400);
    NxtUnlock(NxtContext.lockObjectB);
}

// The absolute value as the chip's numbers need it: bit 15 marks a negative one.
static LONG TapMagnitude(LONG value) {
    return (value & 0x8000) ? -value : value;
}

VOID segmentSums(LONG first, LONG last, LONG* change, LONG* magnitude) {
    *change = 0;
    *magnitude = 0;
    for (LONG i = first; i <= last; i++) {
        *change += TapMagnitude(NxtContext.tapsA[i] - NxtContext.tapsB[i]);
        // Positions 43 and 44 do not count toward the strength.
        if (i != 43 && i != 44)
            *magnitude += TapMagnitude(NxtContext.tapsA[i]);
        NxtContext.tapsA[i] = 0;
        NxtContext.tapsB[i] = 0;
    }
}

static VOID MeasurePasses(TunerDeviceExtension* ext, LONG* avgChange, LONG* avgMagnitude) {
    for (ULONG pass = 0; pass < NXT_MEASURE_PASSES; pass++) {
        readTaps(ext, NxtContext.tapsA, 0, 527);
        readTaps(ext, NxtContext.tapsB, 0, 527);
        for (ULONG s = 0; s < NXT_SEGMENTS; s++) {
            LONG change;
            LONG magnitude;
            segmentSums(Segments[s].first, Segments[s].last, &change, &magnitude);
            avgChange[s] += change / NXT_MEASURE_PASSES;
            avgMagnitude[s] += magnitude / NXT_MEASURE_PASSES;
        }
    }
}

static VOID ClearSnapshots(LONG first, LONG last) {
    for (LONG i = first; i <= last; i++) {
        NxtContext.tapsA[i] = 0;
        NxtContext.tapsB[i] = 0;
    }
}

// A segment-1 change in the doubtful band is measured again right after a
// fresh restart of the kind that locked.
static VOID RemeasureSegmentOne(TunerDeviceExtension* ext, NxtChannel* channel, LONG* avgChange,
                                LONG* avgMagnitude) {
    if (channel->cochannel == 0)
        EqualReStart(ext, 0x24, 0xDB, 0xE9, 0, 1, channel->loadCoefTable);
    else
        cochannelReStart(ext, 0x12, 0x40, 1);
    readTaps(ext, NxtContext.tapsA, 48, 75);
    readTaps(ext, NxtContext.tapsB, 48, 75);
    segmentSums(48, 75, &avgChange[1], &avgMagnitude[1]);
    // The reads of the second group also store past segment 1 (from position
    // 76 on); the next measurement must start from clean snapshots.
    ClearSnapshots(76, Segments[NXT_SEGMENTS - 1].last);
}

static VOID EncodeEqualizerWord(NxtChannel* channel, const LONG* avgChange,
                                const LONG* avgMagnitude) {
    UCHAR moving[NXT_SEGMENTS];
    LONG cls[NXT_SEGMENTS];
    for (ULONG s = 0; s < NXT_SEGMENTS; s++) {
        moving[s] = avgChange[s] >= Segments[s].movingLimit ? 1 : 0;
        if (avgMagnitude[s] < NXT_WEAK_LIMIT)
            cls[s] = 0;
        else if (avgMagnitude[s] < Segments[s].strongLimit)
            cls[s] = 1;
        else
            cls[s] = 2;
    }

    if (moving[0]) {
        channel->eqWord = 0x3000;
        channel->tapsMoving = 1;
    } else {
        channel->eqWord = 0x2000;
    }
    if (cls[0] == 2)
        channel->tapsStrong = 1;

    // Segment 1 counts as part of segment 2.
    if (moving[1] || moving[2])
        moving[2] = 1;
    if (cls[1] > cls[2])
        cls[2] = cls[1];

    for (ULONG s = 2, shift = 3; s < NXT_SEGMENTS; s++, shift += 3) {
        if (moving[s]) {
            channel->tapsMoving = 1;
            channel->eqWord |= 0x4000 >> shift;
        } else {
            channel->eqWord |= ((ULONG)(cls[s] + 1) * 0x1000) >> shift;
        }
        if (cls[s] == 2)
            channel->tapsStrong = 1;
    }
    if (channel->tapsMoving != 0)
        channel->eqWord |= 0x3000;
}

VOID measure(TunerDeviceExtension* ext, NxtChannel* channel) {
    LONG avgChange[NXT_SEGMENTS] = {};
    LONG avgMagnitude[NXT_SEGMENTS] = {};
    NxtPrint("measure()\n");
    channel->eqWord = 0;
    channel->tapsStrong = 0;
    channel->tapsMoving = 0;

    MeasurePasses(ext, avgChange, avgMagnitude);
    if (avgChange[1] > 250 && avgChange[1] < 350)
        RemeasureSegmentOne(ext, channel, avgChange, avgMagnitude);
    EncodeEqualizerWord(channel, avgChange, avgMagnitude);
}
