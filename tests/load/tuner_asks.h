// The tuner requests the load's clients send, each with what its answer
// must be and the state it reads or writes.
#pragma once

#include "tests/load/load_client.h"

namespace loadtest {

void tune(Client& client, ULONG hz);
void switch_mode(Client& client, ULONG mode);
// The system pages the driver out: a running tracking thread is stopped.
void page_out(Client& client);
void ask_frequency(Client& client);
void ask_status(Client& client);
void ask_mode(Client& client);
void ask_caps(Client& client);
void ask_mode_caps(Client& client);
void ask_input(Client& client);

} // namespace loadtest
