// One simulated session: the booted machine and the commands carried out on
// it, one after the other, the card staying up in between. Each command gives
// its output both ways, JSON for programs and words for people; the caller
// prints the one asked for.
#pragma once

#include "app/ksclient/tuner.h"
#include "app/machine/machine.h"
#include "app/tvcard/commands/commands.h"
#include "app/tvcard/output/json_spool.h"
#include "app/tvcard/output/live_output.h"
#include "app/tvcard/output/progress_scan.h"
#include "app/tvcard/shell/shell_trace.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tvcard {

struct Output {
    nlohmann::json json;
    std::string text;
    std::optional<std::string> csv; // the command's table, for --csv (commands that have one)
    // The lists `json` holds stand-ins for: print it with write_json().
    JsonSpools spools;
};

// What a session knows of its surroundings beyond the machine: the air's
// and the card's names for the pictures' titles, and who watches the scans.
struct SessionContext {
    std::string air = "built-in air";
    ScanObserver* scan_observer = nullptr; // none: scans run silently to the end
    LiveOutput* live = nullptr;            // none: the output is printed by the caller at the end
    // The card profile's title.
    std::string card = "the built-in card";
};

// What the session's own commands (log, faults) switch beyond the machine.
struct SessionControls {
    // Whether the drivers' debug output is shown; tvcard's debug echo reads it
    // for each record.
    std::shared_ptr<std::atomic<bool>> log = std::make_shared<std::atomic<bool>>(true);
    // A fault plan was armed before the session began (--faults). The
    // drivers' DebugLevel is not kept here: log reads and sets it in their images.
    bool faults_armed = false;
    // Called after each command: the drivers' output folded on a terminal
    // ends its run of repeated lines, so their count comes with the command.
    std::function<void()> after_command;
    // Bus transfers that failed during commands that succeeded, when the session ended.
    std::size_t failed_transfers = 0;
};

class Session {
  public:
    explicit Session(machine::Machine& machine, SessionControls controls = {})
        : machine_(machine), controls_(std::move(controls)) {}

    // Throws CommandError when the command fails. A RunCommand is not carried
    // out here (scripts are run by run_script, on a session). Bus transfers
    // that failed during a command that succeeded are added to its output.
    Output execute(const Command& command);
    // Such failed transfers over the session so far (what --strict looks at).
    std::size_t failed_transfers() const { return failed_transfers_; }

    machine::Machine& machine() { return machine_; }
    void set_context(SessionContext context) { context_ = std::move(context); }
    LiveOutput* live() const { return context_.live; }
    void set_live(LiveOutput* live) { context_.live = live; }
    // Whether a fault plan is armed now, from the command line or the session.
    bool faults_armed() const { return controls_.faults_armed; }

  private:
    Output run(const Command& command);
    Output info();
    Output caps();
    Output status();
    Output regs();
    Output tune(const TuneCommand& command);
    Output mode(const ModeCommand& command);
    Output input(const InputCommand& command);
    Output wait(const WaitCommand& command);
    Output scan(const ScanCommand& command);
    Output watch(const WatchCommand& command);
    Output xbar();
    Output route(const RouteCommand& command);
    Output graph(const GraphCommand& command);
    Output trace(const TraceCommand& command);
    Output log(const LogCommand& command);
    Output faults(const FaultsCommand& command);
    Output bus(const BusCommand& command);
    Output gpio(const GpioCommand& command);
    Output regs_write(const RegsWriteCommand& command);
    Output registry_export(const RegistryExportCommand& command);

    ks::Tuner tuner() const;
    std::uint8_t tuner_address() const;
    // What the command has made so far goes out now (when someone watches live).
    void show(const Output& out) const;
    void show_record(const nlohmann::json& line) const;
    void show_record_text(const std::string& line) const;
    // Ctrl-C, or an output no one reads: stop after the step in progress.
    bool stop_requested() const;
    // Whether the command's JSON result will be printed: with no live output
    // (the caller takes the result as it is), or one that prints JSON. Parts
    // of the result that cost much to make are made only then.
    bool json_printed() const;

    machine::Machine& machine_;
    SessionContext context_;
    SessionControls controls_;
    TraceRecording trace_recording_;
    std::size_t failed_transfers_ = 0;
};

} // namespace tvcard
