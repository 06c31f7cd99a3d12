// The text bus trace with the demodulator's register accesses named: after
// each transaction to the demodulator (0x14 write, 0x15 read) the access it
// completes, as "  demod: read 5E 8VSB lock: 0E (locked)". Other lines are
// the card's text trace as it writes them.
#pragma once

#include "card/trace/trace_recorder.h"

#include <ostream>

namespace tvcard {

void write_demod_text_trace(std::ostream& out, const card::TraceRecorder& trace);

} // namespace tvcard
