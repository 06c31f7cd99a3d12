// Trace files for people and for programs.
//
// Text (.txt): one I2C transaction a line in the usual I2C notation, with GPIO
// writes between them in the order they happened:
//     0.0000000 tuner S W C2 A 06 A B0 A CE A A3 A P
//     0.0004700 tuner S R C3 A 46 N P
//     0.0012000 crossbar GPIO write mask 00000008 value 00000000 levels 00000008 -> 00000000
// Time is virtual, in seconds. S is a start, Sr a repeated start; W or R the
// direction, then the address byte (bit 0 included) and the address's A
// (acknowledged) or N (not); each byte is followed by who acknowledged it: the
// device for a written byte, the capture driver for a read one. P is a stop
// the client asked for, P* the stop sent when it released the bus; a
// transaction that ends with a repeated start has no end mark, one still going
// ends in "...".
//
// JSON lines (.jsonl): one object per record of every kind (claim, access,
// transaction, gpio, query), ordered by sequence number, with a "type" field
// and the record's fields by name; times are in 100-ns units.
#pragma once

#include "card/trace/trace_recorder.h"

#include <ostream>
#include <string>

namespace card {

std::string format_trace_time(hk::VirtualTime time);

std::string transaction_line(const I2cTransactionRecord& transaction);
std::string gpio_line(const GpioRecord& record);

void write_text_trace(std::ostream& out, const TraceRecorder& trace);
void write_jsonl_trace(std::ostream& out, const TraceRecorder& trace);

// Files by extension, .vcd included: card/trace_writers_file.h.

} // namespace card
