// The crossbar's video-source command, which it sends inside a query-interface
// request because the capture driver owns the video multiplexer. The names are
// the crossbar's own, kept in this namespace so both sides can be included.
#pragma once

#include "platform/include/nt_kernel.h"

namespace card {

// {04495E89-BB3F-11D0-80CE-0020AFF7491E}
DEFINE_NT_GUID(XBarCommandInterfaceGuid, 0x04495E89, 0xBB3F, 0x11D0, 0x80, 0xCE, 0x00, 0x20, 0xAF,
               0xF7, 0x49, 0x1E);

// The 8-byte record the request's interface pointer points to.
struct XBarVideoCommand {
    ULONG ulCommand;
    ULONG ulValue;
};
static_assert(sizeof(XBarVideoCommand) == 8, "the video command record is two words");

inline constexpr USHORT kVideoCommandVersion = 1;
inline constexpr ULONG kSelectVideoSource = 0x40000001;
// Video inputs counted from 1: S-Video, tuner video, composite video.
inline constexpr ULONG kFirstVideoInput = 1;
inline constexpr ULONG kLastVideoInput = 3;

} // namespace card
