// The video-source command. The crossbar has no video switch of its own: the
// capture driver owns the video multiplexer, and takes the command inside a
// query-interface request whose "interface" is the command record.
#pragma once

#include "xbar/xbar_extension.h"

// {04495E89-BB3F-11D0-80CE-0020AFF7491E}
DEFINE_NT_GUID(XBarCommandInterfaceGuid, 0x04495E89, 0xBB3F, 0x11D0, 0x80, 0xCE, 0x00, 0x20, 0xAF,
               0xF7, 0x49, 0x1E);

#define XBAR_COMMAND_VERSION 1
#define XBAR_SELECT_VIDEO_SOURCE 0x40000001

typedef struct _XBarVideoCommand {
    ULONG ulCommand;
    ULONG ulValue; // video input counted from 1: the input pin's Index + 1
} XBarVideoCommand, *PXBarVideoCommand;

static_assert(sizeof(XBarVideoCommand) == 8, "the video command record is two words");

// Selects the video input of the given input pin index.
VOID SendVideoCommand(LONG Input, PHW_STREAM_REQUEST_BLOCK pSrb);

// Sends the command record to the device and waits for the answer, without
// time-out. TRUE when the request was sent, whatever the answer.
BOOL GetXBarInterface(PXBarVideoCommand Command, PDEVICE_OBJECT Device);

NTSTATUS NTAPI IoSynchCompletionRoutine(PDEVICE_OBJECT Device, PIRP Irp, PVOID Context);
