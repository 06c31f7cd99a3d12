// The library's driver-wide record and the caller-owned channel record. There
// is one demodulator per driver image, so all library state lives in the one
// variable NxtContext, under that plain name so that a debugger finds it.
#pragma once

#include "demod/nxt_platform.h"

#define NXT_TAP_ENTRIES 529 // tap positions 0 to 528

// Modulation formats stored in NxtChannel.modFormat (2 is not a format).
#define MOD_FORMAT_QAM64 0
#define MOD_FORMAT_QAM256 1
#define MOD_FORMAT_8VSB 3

// What an acquisition found out about a channel and a later DirectTune or
// ActiveTracking reads back. The owner clears it when it creates it.
typedef struct _NxtChannel {
    ULONG modFormat;
    ULONG eqWord; // equalizer word for registers 0x42-0x43, low 16 bits used
    UCHAR tapsStrong;
    UCHAR tapsMoving;
    UCHAR cochannel;
    UCHAR loadCoefTable;
} NxtChannel;

typedef struct _NxtContextRecord {
    UCHAR coefTable[16]; // constant: only ever written to the chip
    LONG savedPriority;
    FAST_MUTEX startMutex;
    UCHAR reg02Value;
    ULONG startMode;
    NxtChannel* channel;
    UCHAR i2cAddress; // 0 until NxtInit
    USHORT trackingTimeMs;
    LONG stopRequest; // read and written with single atomic accesses
    PVOID lockObjectA;
    PVOID lockObjectB;
    UCHAR outputConfig[7]; // image of registers 0xE0-0xE6
    LONG tapsA[NXT_TAP_ENTRIES];
    LONG tapsB[NXT_TAP_ENTRIES];
    LONG mutexReady;
} NxtContextRecord;

extern "C" NxtContextRecord NxtContext;

// The stop request is set on any thread and read at every poll of the tracking
// thread; one plain 32-bit load or store each, with nothing published with it.
inline LONG NxtStopRequested() {
    return __atomic_load_n(&NxtContext.stopRequest, __ATOMIC_RELAXED);
}
inline VOID NxtSetStopRequest(LONG value) {
    __atomic_store_n(&NxtContext.stopRequest, value, __ATOMIC_RELAXED);
}
