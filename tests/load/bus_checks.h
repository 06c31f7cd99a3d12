// What the card saw during a load run, checked against what the drivers were
// asked to do: the I2C bus held by one client at a time, the tuner module
// programmed with the frequencies that were tuned, in the order they were
// tuned, and the video-source commands in the order the routes were set.
#pragma once

#include "card/trace/trace_recorder.h"
#include "tests/load/request_ledger.h"

#include <string>
#include <vector>

namespace loadtest {

// No claim granted while another client holds the bus, no claim of a client
// while one of its own transfers holds it, every release by the holder, every
// transaction made by the client holding the bus.
std::vector<std::string> bus_holder_problems(const card::TraceRecorder& trace);

// Every write to the tuner module at `address` is four bytes whose divider
// tunes a frequency some request asked for, and the frequencies of the
// frequency requests that succeeded appear among them in the order those
// requests finished (a request that failed may have written too).
std::vector<std::string> pll_problems(const card::TraceRecorder& trace,
                                      const std::vector<SentRequest>& requests,
                                      std::uint8_t address);

// The video-source commands the capture driver received are, one for one, the
// routes to the video output in the order those requests finished (inputs
// counted from 1 in the command).
std::vector<std::string> video_command_problems(const card::TraceRecorder& trace,
                                                const std::vector<SentRequest>& requests);

} // namespace loadtest
