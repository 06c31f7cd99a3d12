// Writing the card's trace to a file in the format its name asks for:
// ".txt" for people, ".jsonl" for programs (trace_writers.h), ".vcd" for
// waveform viewers and protocol decoders (trace_writers_vcd.h).
#pragma once

#include "card/card.h"
#include "card/trace/trace_recorder.h"
#include "card/trace/trace_writers_vcd.h"

#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

namespace card {

enum class TraceFormat { Text, JsonLines, Vcd };

// The format a file name's extension names (letter case aside); nothing for any other.
std::optional<TraceFormat> trace_format_for(const std::string& path);

// Why a trace file was not written, naming the file:
//     trace file 'bus.pcap': unknown extension ".pcap" (use .txt, .jsonl or .vcd)
class TraceFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Writes what `render` puts out as the file `path`, aside and renamed over it
// (platform/kernel/files/replace_file.h), so that a full disk or a kill keeps the
// file that was there; TraceFileError names the file and the reason. For
// every trace file tvcard writes.
void write_trace_output(const std::string& path, const std::function<void(std::ostream&)>& render);

// Throws TraceFileError for a name of no known format or a file that cannot
// be written; nothing is created for an unknown format.
void write_trace(const std::string& path, const TraceRecorder& recorder,
                 const VcdOptions& vcd = {});
// The card's trace, its GPIO lines starting from the card's power-up levels.
void write_trace(const std::string& path, const Card& card);

} // namespace card
