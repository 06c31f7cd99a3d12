// The crossbar requests the load's clients send, each with what its answer
// must be and the state it reads or writes.
#pragma once

#include "tests/load/load_client.h"

namespace loadtest {

inline constexpr ULONG kNoInput = 0xFFFFFFFF;
inline constexpr ULONG kVideoOutput = 0;
inline constexpr ULONG kAudioOutput = 1;
inline constexpr ULONG kInputCount = 5;
inline constexpr ULONG kOutputCount = 2;

void route(Client& client, ULONG input, ULONG output);
void ask_route(Client& client, ULONG output);
void ask_can_route(Client& client, ULONG input, ULONG output);
void ask_crossbar_caps(Client& client);
void ask_pin_info(Client& client, ULONG direction, ULONG index);

} // namespace loadtest
