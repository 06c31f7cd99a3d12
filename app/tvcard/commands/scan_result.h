// What a scan found, as one record: the set-up it ran in, then a row a
// channel in the order scanned, and how it ended. The work that fills it
// hands each row on as it is done (so a scan can be shown as it goes) and
// prints nothing; the writers in app/tvcard/output/scan_writers.h make its
// words, JSON and CSV.
#pragma once

#include "app/ksclient/tuner.h"
#include "app/machine/machine.h"
#include "app/tvcard/commands/commands.h"
#include "app/tvcard/commands/demod_reading.h"
#include "app/tvcard/output/progress_scan.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tvcard {

// One channel of a scan: what the driver answered and what the card showed there.
struct ScanEntry {
    unsigned channel = 0;
    std::uint32_t frequency = 0;
    bool tuned = false;     // the driver took the frequency
    std::string station;    // what the tuner module receives there, "" for nothing
    std::string modulation; // the chip's (ATSC) or the station's (TV); "" when nothing locked
    bool locked = false;
    ULONG signal_strength = 0;
    std::optional<DemodReading> demod; // ATSC
    std::optional<hk::VirtualTime> acquisition;
    std::optional<double> snr_db;     // TV: the station's at the module
    std::optional<std::string> cable; // "64-QAM", "256-QAM": a cable station not held
};

// A file the scan wrote besides its output.
struct ScanChannelFile {
    std::string path;
    std::size_t stations = 0;
    bool zap = false; // zap lines, else the dvbv5 form
};

struct ScanResult {
    unsigned first = 0;
    unsigned last = 0;
    bool atsc = false;
    ULONG mode_value = 0;
    std::string where; // the input, in words
    ULONG input_index = 0;
    std::vector<ScanEntry> entries;
    std::size_t found = 0;          // channels that locked
    unsigned interrupted_after = 0; // the last channel scanned when stopped early, 0 otherwise
    hk::VirtualTime time = 0;       // when the last channel was done
    std::optional<std::string> svg_file;
    std::optional<ScanChannelFile> channel_file;
};

// Who is told of a scan while it runs.
struct ScanListeners {
    ScanObserver* observer = nullptr; // progress and Ctrl-C; may be null
    // The set-up is known (nothing is scanned yet); then each row as it is done.
    std::function<void(const ScanResult&)> begun;
    std::function<void(const ScanResult&, const ScanEntry&)> row_done;
    // Asked after each channel, besides the observer: true ends the scan there.
    std::function<bool()> stop_requested;
};

// Sets the tuner up for the command's mode and input and scans its channels
// in turn. Throws CommandError when the set-up is refused; a channel the
// driver does not take is a row that says so.
ScanResult scan_channels(machine::Machine& machine, const ks::Tuner& tuner,
                         const ScanCommand& command, const ScanListeners& listeners);

} // namespace tvcard
