// The library's driver-wide record and its setup: NxtInit, the tracking period
// from the registry, the soft reset, the output configuration and the release
// of the lock objects. All of it runs on the request path before a tracking
// thread exists, so none of it takes startMutex.
#include "demod/nxt_operations.h"
#include "demod/nxt_print.h"
#include "demod/nxt_registers.h"

#define NXT_DEFAULT_TRACKING_MS 250
#define NXT_REGISTRY_BUFFER_SIZE 10

// Zero at load but for the coefficient table, which is constant.
constinit NxtContextRecord NxtContext = {
    .coefTable = {0x02, 0xF3, 0x00, 0xF2, 0x02, 0x4D, 0x02, 0x79, 0x00, 0x1B, 0x03, 0xE7, 0x01,
                  0xFE, 0x01, 0xCB},
    .savedPriority = 0,
    .startMutex = {},
    .reg02Value = 0,
    .startMode = 0,
    .channel = NULL,
    .i2cAddress = 0,
    .trackingTimeMs = 0,
    .stopRequest = 0,
    .lockObjectA = NULL,
    .lockObjectB = NULL,
    .outputConfig = {},
    .tapsA = {},
    .tapsB = {},
    .mutexReady = 0,
};

static const UCHAR InitialOutputConfig[7] = {0x7E, 0x00, 0x00, 0x01, 0xA5, 0x00, 0x0A};

static VOID AllocateLockObjects(VOID) {
    // A second NxtInit must not leave the first pair behind in the pool.
    NxtRelease();
    NxtContext.lockObjectA = NxtAllocLockObject();
    NxtContext.lockObjectB = NxtAllocLockObject();
}

VOID NxtInit(TunerDeviceExtension* ext) {
    PAGED_CODE();
    NxtContext.reg02Value = 0x45;
    RtlCopyMemory(NxtContext.outputConfig, InitialOutputConfig, sizeof(InitialOutputConfig));
    NxtContext.channel = NULL;
    NxtSetStopRequest(0);
    AllocateLockObjects();
    ReadRegTrackingTime(ext);
    NxtContext.i2cAddress = NxtGetI2CAddress();
    UCHAR wake = 0x10;
    NxtWriteReg(ext, NxtContext.i2cAddress, NXT_REG_INIT_85, 1, &wake);
}

static VOID DefaultTrackingTime(PCSTR reason) {
    NxtContext.trackingTimeMs = NXT_DEFAULT_TRACKING_MS;
    NxtPrint("%s", reason);
    NxtPrint("Defaulting signal tracking time to %ld mSec\n", (LONG)NXT_DEFAULT_TRACKING_MS);
}

VOID ReadRegTrackingTime(TunerDeviceExtension* ext) {
    HANDLE key = OpenDriverKey(NxtRealPhysicalDevice(ext));
    if (key == NULL) {
        NxtContext.trackingTimeMs = NXT_DEFAULT_TRACKING_MS;
        return;
    }

    UNICODE_STRING name = {};
    if (!NT_SUCCESS(PrepareKeyName(&name, "TrackingTimeMilliSec", -1))) {
        DefaultTrackingTime("ReadRegTrackingTime(): PrepareKeyName(TrackingTimeMilliSec) failed\n");
        ZwClose(key);
        return;
    }

    UCHAR data[NXT_REGISTRY_BUFFER_SIZE] = {};
    NTSTATUS status = GetRegistryValue(key, &name, data, sizeof(data));
    if (!NT_SUCCESS(status)) {
        DefaultTrackingTime(
            "ReadRegTrackingTime(): GetRegistryValue(TrackingTimeMilliSec) failed\n");
    } else {
        // Little-endian: the low 16 bits of a REG_DWORD.
        NxtContext.trackingTimeMs = (USHORT)(data[0] | (data[1] << 8));
        NxtPrint("TrackingTimeMilliSec = %ld\n", (LONG)NxtContext.trackingTimeMs);
    }

    RtlFreeUnicodeString(&name);
    ZwClose(key);
}

VOID NxtChipReset(TunerDeviceExtension* ext) {
    NxtWriteRegBytes(ext, NXT_REG_SOFT_RESET, 1, 0x01);
    NxtWriteRegBytes(ext, NXT_REG_SOFT_RESET, 1, 0x00);
}

VOID NxtSoftReset(TunerDeviceExtension* ext) {
    NxtPrint("NxtSoftReset()\n");
    NxtStop();
    NxtChipReset(ext);
}

VOID NxtConfigOutput(TunerDeviceExtension* ext, ULONG a, ULONG b, ULONG c, ULONG d) {
    UCHAR byte3 = NxtContext.outputConfig[3] & 0xF8;
    if (a != 1)
        byte3 |= 0x04;
    if (c != 1)
        byte3 |= 0x02;
    if (b == 1)
        byte3 |= 0x01;
    NxtContext.outputConfig[3] = byte3;

    UCHAR byte1 = NxtContext.outputConfig[1] & (UCHAR)~0x02;
    if (d != 1)
        byte1 |= 0x02;
    NxtContext.outputConfig[1] = byte1;

    NxtWriteReg(ext, NxtContext.i2cAddress, NXT_REG_OUTPUT_CONFIG, sizeof(NxtContext.outputConfig),
                NxtContext.outputConfig);
}

VOID NxtRelease(VOID) {
    NxtFreeLockObject(NxtContext.lockObjectA);
    NxtContext.lockObjectA = NULL;
    NxtFreeLockObject(NxtContext.lockObjectB);
    NxtContext.lockObjectB = NULL;
}
