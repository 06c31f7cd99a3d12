#include "app/tvcard/commands/session.h"

#include "app/tvcard/cli_error.h"
#include "app/tvcard/commands/failed_transfers.h"
#include "app/tvcard/commands/quantities.h"

#include <algorithm>

namespace tvcard {

Output Session::execute(const Command& command) {
    const FailedTransferMark mark(machine_.card());
    Output out = run(command);
    // Said only of a command that succeeded: a failed one already says why.
    FailedTransfers failed = failed_transfers_since(mark);
    if (failed.count != 0) {
        failed_transfers_ += failed.count;
        out.text += failed_transfers_text(failed);
        if (out.json.is_object())
            out.json["failed_transfers"] = failed_transfers_json(failed);
    }
    return out;
}

Output Session::run(const Command& command) {
    struct Visitor {
        Session& s;
        Output operator()(const InfoCommand&) { return s.info(); }
        Output operator()(const CapsCommand&) { return s.caps(); }
        Output operator()(const StatusCommand&) { return s.status(); }
        Output operator()(const RegsCommand&) { return s.regs(); }
        Output operator()(const TuneCommand& c) { return s.tune(c); }
        Output operator()(const ModeCommand& c) { return s.mode(c); }
        Output operator()(const InputCommand& c) { return s.input(c); }
        Output operator()(const WaitCommand& c) { return s.wait(c); }
        Output operator()(const ScanCommand& c) { return s.scan(c); }
        Output operator()(const WatchCommand& c) { return s.watch(c); }
        Output operator()(const XbarCommand&) { return s.xbar(); }
        Output operator()(const RouteCommand& c) { return s.route(c); }
        Output operator()(const GraphCommand& c) { return s.graph(c); }
        Output operator()(const RunCommand&) {
            throw UsageError("a script cannot run another script",
                             "Put the other script's lines in this one.");
        }
        Output operator()(const HelpCommand&) {
            throw UsageError("help is not a command a script can run");
        }
        Output operator()(const ShellCommand&) {
            throw UsageError("a shell cannot be started inside a session",
                             "Start it from the command line: tvcard shell.");
        }
        Output operator()(const TraceCommand& c) { return s.trace(c); }
        Output operator()(const LogCommand& c) { return s.log(c); }
        Output operator()(const FaultsCommand& c) { return s.faults(c); }
        Output operator()(const BusCommand& c) { return s.bus(c); }
        Output operator()(const GpioCommand& c) { return s.gpio(c); }
        Output operator()(const RegsWriteCommand& c) { return s.regs_write(c); }
        Output operator()(const RegistryExportCommand& c) { return s.registry_export(c); }
    };
    struct AfterCommand {
        const std::function<void()>& hook;
        ~AfterCommand() {
            if (hook)
                hook();
        }
    } after{controls_.after_command};
    return std::visit(Visitor{*this}, command);
}

ks::Tuner Session::tuner() const {
    auto tuner = ks::Tuner::find_first();
    if (!tuner)
        throw CommandError("no TV tuner filter is registered (category KSCATEGORY_TVTUNER)",
                           "The tuner driver did not register its filter; run with "
                           "--debug-level 1 to see its messages.");
    return *tuner;
}

// Where the tuner driver looks for its tuner module: the setting it reads
// (only the first byte counts), or the address of the card as it is built.
std::uint8_t Session::tuner_address() const {
    constexpr std::uint8_t kCardTunerAddress = 0xC2;
    auto key = machine_.driver_key("tuner");
    auto data = key ? key->open_subkey("DriverData") : nullptr;
    auto address = data ? data->get_dword("TunerI2CAddress") : std::nullopt;
    return address ? static_cast<std::uint8_t>(*address & 0xFF) : kCardTunerAddress;
}

Output Session::regs() {
    const card::DemodChip* demod = machine_.chips().demod;
    if (demod == nullptr)
        throw CommandError("this card has no demodulator");
    Output out;
    out.json = {
        {"command", "regs"}, {"time_100ns", machine_.now()}, {"demodulator", demod->dump_json()}};
    out.text = demod->dump_text();
    return out;
}

void Session::show(const Output& out) const {
    if (context_.live)
        context_.live->show(out.text, out.csv ? &*out.csv : nullptr);
}

void Session::show_record(const nlohmann::json& line) const {
    if (context_.live)
        context_.live->record(line);
}

void Session::show_record_text(const std::string& line) const {
    if (context_.live)
        context_.live->record_text(line);
}

bool Session::stop_requested() const {
    return context_.live && context_.live->stop_requested();
}

bool Session::json_printed() const {
    const LiveOutput* live = context_.live;
    return !live || live->form() == OutputForm::Json || live->form() == OutputForm::JsonLines;
}

// Time runs in slices, so that Ctrl-C stops a long wait soon.
Output Session::wait(const WaitCommand& command) {
    constexpr hk::VirtualTime kSlice = 100 * hk::kMillisecond;
    const hk::VirtualTime from = machine_.now();
    bool interrupted = false;
    while (machine_.now() - from < command.duration) {
        if (stop_requested()) {
            interrupted = true;
            break;
        }
        machine_.run_for(std::min(kSlice, command.duration - (machine_.now() - from)));
    }
    const hk::VirtualTime waited = machine_.now() - from;
    Output out;
    out.json = {{"command", "wait"}, {"waited_100ns", waited}, {"time_100ns", machine_.now()}};
    if (interrupted)
        out.json["interrupted"] = true;
    out.text = "Waited " + seconds_text(waited) + " of virtual time (" + seconds_text(from) +
               " -> " + seconds_text(machine_.now()) + ")" +
               (interrupted ? ", interrupted after " + seconds_text(waited) + " of " +
                                  seconds_text(command.duration)
                            : "") +
               ".\n";
    return out;
}

} // namespace tvcard
