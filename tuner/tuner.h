// The tuner driver's adapter entry, request queue and device lifecycle.
#pragma once

#include "tuner/tuner_extension.h"

extern "C" NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath);

VOID STREAMAPI TunerReceivePacket(PHW_STREAM_REQUEST_BLOCK pSrb);
VOID STREAMAPI TunerCancelPacket(PHW_STREAM_REQUEST_BLOCK pSrb);
VOID STREAMAPI TunerTimeoutPacket(PHW_STREAM_REQUEST_BLOCK pSrb);

VOID TunerCompleteRequest(PHW_STREAM_REQUEST_BLOCK pSrb);
BOOL TunerQueueIfBusy(PHW_STREAM_REQUEST_BLOCK pSrb, PKSPIN_LOCK Lock, PULONG Busy,
                      PLIST_ENTRY Queue);
BOOL TunerDequeueNext(PHW_STREAM_REQUEST_BLOCK* ppSrb, PKSPIN_LOCK Lock, PULONG Busy,
                      PLIST_ENTRY Queue);

VOID TunerInitialize(PHW_STREAM_REQUEST_BLOCK pSrb);
VOID TunerCompleteInitialization(PHW_STREAM_REQUEST_BLOCK pSrb);
BOOL TunerUninitialize(PHW_STREAM_REQUEST_BLOCK pSrb);
VOID TunerPagingOut(PHW_STREAM_REQUEST_BLOCK pSrb);
BOOL TunerGetStreamInfo(PHW_STREAM_REQUEST_BLOCK pSrb);
VOID TunerInitTopology(PHW_STREAM_REQUEST_BLOCK pSrb);
