// Trace files for waveform viewers and protocol decoders (.vcd): the card's
// I2C lines, `scl` and `sda`, and its 32 GPIO lines, `gpio0` to `gpio31`, as
// Value Change Dump waveforms.
//
// The bus is drawn from the recorded transactions and the accesses that made
// them, at each access's own time and clock rate: a start (or repeated start)
// condition takes one clock period, each byte nine (eight data bits, most
// significant first, and the acknowledge bit, low for an acknowledge), a stop
// one, the way the capture driver times its accesses. Within a period SDA
// changes a quarter in while SCL is low, SCL is high for the second half,
// start and stop conditions move SDA at three quarters while SCL is high. Between
// accesses SCL rests low inside a transaction and both lines rest high on an
// idle bus. The stop the capture driver sends when a client releases the bus
// in mid-transaction is drawn in the period before the transaction's end time.
//
// The timescale is 100 ns, the virtual clock's unit, so every recorded time is
// exact; bit periods are exact at 100 and 400 kHz, edges inside a 400 kHz
// period fall on the nearest 100 ns.
//
// GPIO lines change at the times of the operations that drove them. Before
// the first recorded operation they have the levels it found, or those given
// in the options; with neither they are unknown (x).
#pragma once

#include "card/trace/trace_recorder.h"

#include <optional>
#include <ostream>

namespace card {

struct VcdOptions {
    std::optional<ULONG> initial_gpio_levels;
};

void write_vcd_trace(std::ostream& out, const TraceRecorder& trace, const VcdOptions& options = {});

} // namespace card
