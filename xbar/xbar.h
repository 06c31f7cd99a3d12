// The crossbar driver's adapter entry, request queue and device lifecycle.
#pragma once

#include "xbar/xbar_extension.h"

extern "C" NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath);

VOID STREAMAPI AdapterReceivePacket(PHW_STREAM_REQUEST_BLOCK pSrb);
VOID STREAMAPI AdapterCancelPacket(PHW_STREAM_REQUEST_BLOCK pSrb);
VOID STREAMAPI AdapterTimeoutPacket(PHW_STREAM_REQUEST_BLOCK pSrb);

VOID HWInitialize(PHW_STREAM_REQUEST_BLOCK pSrb);
NTSTATUS AdapterCompleteInitialization(PHW_STREAM_REQUEST_BLOCK pSrb);
VOID HWUnInitialize(PHW_STREAM_REQUEST_BLOCK pSrb);
VOID AdapterGetStreamInfo(PHW_STREAM_REQUEST_BLOCK pSrb);
VOID AdapterSetPowerState(PHW_STREAM_REQUEST_BLOCK pSrb);
