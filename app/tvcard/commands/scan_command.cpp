// tvcard scan: every channel of the plan in turn, tuned through the class
// driver, with what the card then shows: in ATSC mode the demodulator's lock,
// quality and acquisition time, in TV mode what the tuner module receives.
// The progress and Ctrl-C go through the session's scan observer; each row
// goes to the table's writers (output/scan_writers.h) as its channel is done,
// so the table in words or CSV is shown as it grows; then the summary, the
// JSON, and a bar chart with --svg.
#include "app/tvcard/commands/acquisition.h"
#include "app/tvcard/commands/bus_writes.h"
#include "app/tvcard/commands/cable_remark.h"
#include "app/tvcard/commands/channel_file.h"
#include "app/tvcard/cli_error.h"
#include "app/tvcard/pictures/svg_scan_chart.h"
#include "app/tvcard/pictures/svg_writer.h"
#include "app/tvcard/commands/quantities.h"
#include "app/tvcard/output/live_output.h"
#include "app/tvcard/output/records.h"
#include "app/tvcard/commands/scan_result.h"
#include "app/tvcard/commands/session.h"
#include "app/tvcard/output/scan_writers.h"

#include "card/air/channel_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tvcard {

namespace {

// What the scan needs from the tuner before the first channel.
struct ScanSetup {
    bool atsc = false;
    ULONG mode_value = 0;
    hk::VirtualTime settling = 0;
    std::string where; // the input, in words
    ULONG input_index = 0;
};

ScanSetup prepare_scan(const ks::Tuner& t, const ScanCommand& command) {
    ScanSetup setup;
    setup.atsc = command.mode == TunerModeChoice::Atsc;
    setup.mode_value = setup.atsc ? KSPROPERTY_TUNER_MODE_ATSC : KSPROPERTY_TUNER_MODE_TV;
    auto caps = t.caps();
    if (!caps.ok())
        throw CommandError("the tuner driver refused KSPROPERTY_TUNER_CAPS: " +
                           ks::status_text(caps.status));
    if (!(caps.record.ModesSupported & setup.mode_value))
        throw CommandError("this tuner cannot work in " + modes_text(setup.mode_value) + " mode",
                           "Scan with --mode " + std::string(setup.atsc ? "tv" : "atsc") + ".");
    auto set_mode = t.set_mode(setup.mode_value);
    if (!set_mode.ok())
        throw CommandError("the tuner driver refused KSPROPERTY_TUNER_MODE " +
                           std::to_string(setup.mode_value) + ": " +
                           ks::status_text(set_mode.status));
    if (command.input) {
        const ULONG index = *command.input == InputChoice::Inside ? 1 : 0;
        auto set_input = t.set_input(index);
        if (!set_input.ok())
            throw CommandError("the tuner driver refused KSPROPERTY_TUNER_INPUT " +
                               std::to_string(index) + ": " + ks::status_text(set_input.status));
    }
    auto mode_caps = t.mode_caps(setup.mode_value);
    setup.settling =
        hk::VirtualTime(mode_caps.ok() ? mode_caps.record.SettlingTime : 0) * hk::kMillisecond;
    auto input = t.input();
    setup.where = input.ok() ? input_text(input.record.InputIndex) : std::string("current input");
    setup.input_index = input.ok() ? input.record.InputIndex : 0;
    return setup;
}

// Tunes one channel and looks at what the card shows there. `mark` is the
// scan's one mark in the trace: each channel's look starts at its own tuning time.
ScanEntry scan_channel(machine::Machine& machine, const ks::Tuner& t, const ScanSetup& setup,
                       std::uint64_t mark, unsigned channel) {
    ScanEntry e;
    e.channel = channel;
    e.frequency = *card::channel_frequency(channel);
    KSPROPERTY_TUNER_FREQUENCY_S request{};
    request.Frequency = e.frequency;
    request.Channel = channel;
    e.tuned = t.set_frequency(request).ok();
    // The lock reports of the tracking thread the request stopped are the previous channel's.
    const hk::VirtualTime tuned_at = machine.now();
    // The readings below look at the channel's bus accesses since it was
    // tuned, folded in as they come: the trace keeps only what is not yet.
    DemodBusFold bus(machine.card().trace(), mark, tuned_at);
    bool chip_locked = false;
    if (setup.atsc && e.tuned)
        chip_locked = wait_for_lock(machine, bus, tuned_at, setup.settling).chip_locked;
    else
        machine.run_for(setup.settling);
    auto status = t.status();
    e.signal_strength = status.ok() ? status.record.SignalStrength : 0;
    card::Reception reception;
    if (const card::TunerModule* module = machine.chips().tuner) {
        reception = module->reception();
        if (reception.station)
            e.station = reception.station->name;
    }
    if (setup.atsc && machine.chips().demod) {
        Acquisition a = acquisition_since(machine, bus, tuned_at, chip_locked);
        e.demod = a.reading;
        e.locked = e.tuned && a.reading.locked;
        e.acquisition = a.duration();
        if (e.locked)
            e.modulation = a.reading.modulation;
        else
            e.cable = cable_modulation(reception);
    } else if (!setup.atsc) {
        e.locked = e.tuned && reception.locked && reception.station && reception.path_matches;
        if (e.locked) {
            e.modulation = std::string(card::modulation_name(reception.station->modulation));
            e.snr_db = reception.snr_db;
        }
    }
    return e;
}

// Tells the observer the scan has ended however it ends, a failed request included.
class ObservedScan {
  public:
    ObservedScan(ScanObserver* observer, std::size_t total, bool progress_asked)
        : observer_(observer) {
        if (observer_)
            observer_->scan_started(total, progress_asked);
    }
    ~ObservedScan() { end(0); }
    void end(unsigned interrupted_after) {
        if (observer_)
            observer_->scan_ended(interrupted_after);
        observer_ = nullptr;
    }

  private:
    ScanObserver* observer_;
};

// ATSC channels by their 0..100 score, TV channels by the SNR at the module.
ScanChart scan_chart(const std::vector<ScanEntry>& entries, bool atsc, const std::string& where,
                     const SessionContext& context) {
    ScanChart chart;
    chart.subject = {atsc ? "ATSC" : "TV", context.card, context.air};
    chart.input = where;
    chart.value_axis = atsc ? "score (0-100)" : "SNR (dB)";
    chart.value_max = atsc ? 100 : 60;
    for (const ScanEntry& e : entries) {
        ScanBar bar{e.channel, e.frequency, e.locked, 0, "", e.station, e.tuned};
        if (e.demod && e.locked) {
            bar.value = reception_score(*e.demod);
            bar.label = "score " + std::to_string(reception_score(*e.demod));
        } else if (e.snr_db && e.locked) {
            bar.value = *e.snr_db;
            bar.label = "SNR " + one_decimal(*e.snr_db) + " dB";
            chart.value_max = std::max(chart.value_max, std::ceil(*e.snr_db / 10) * 10);
        }
        chart.bars.push_back(bar);
    }
    return chart;
}

// The locked channels with a station, as the air names and modulates it.
std::vector<ChannelFileEntry> channel_entries(const std::vector<ScanEntry>& entries,
                                              const card::Air& air, ULONG input_index) {
    std::vector<ChannelFileEntry> found;
    const card::Connector connector =
        input_index == 1 ? card::Connector::Inside : card::Connector::Outside;
    for (const ScanEntry& e : entries) {
        if (!e.locked || e.station.empty())
            continue;
        ChannelFileEntry entry{e.station, e.channel, e.frequency, card::Modulation::Analog,
                               connector};
        for (const card::Station& s : air.stations())
            if (s.name == e.station && card::station_channel(s) == e.channel)
                entry.modulation = s.modulation;
        found.push_back(entry);
    }
    return found;
}

} // namespace

ScanResult scan_channels(machine::Machine& machine, const ks::Tuner& t, const ScanCommand& command,
                         const ScanListeners& listeners) {
    const ScanSetup setup = prepare_scan(t, command);
    const std::uint64_t mark = trace_mark(machine.card().trace());
    const std::size_t total = command.last - command.first + 1;
    ScanResult result;
    result.first = command.first;
    result.last = command.last;
    result.atsc = setup.atsc;
    result.mode_value = setup.mode_value;
    result.where = setup.where;
    result.input_index = setup.input_index;
    if (listeners.begun)
        listeners.begun(result);
    ScanObserver* observer = listeners.observer;
    ObservedScan observed(observer, total, command.progress);
    for (unsigned channel = command.first; channel <= command.last; ++channel) {
        ScanStep step{result.entries.size() + 1, total, channel, *card::channel_frequency(channel),
                      result.found};
        if (observer)
            observer->channel_started(step);
        result.entries.push_back(scan_channel(machine, t, setup, mark, channel));
        if (result.entries.back().locked)
            ++result.found;
        if (listeners.row_done)
            listeners.row_done(result, result.entries.back());
        step.found = result.found;
        if (observer)
            observer->channel_done(step);
        if ((observer && observer->stop_requested()) ||
            (listeners.stop_requested && listeners.stop_requested())) {
            result.interrupted_after = channel;
            break;
        }
    }
    observed.end(result.interrupted_after);
    result.time = machine.now();
    return result;
}

// The header first, then a row a channel as each is done, then the summary.
Output Session::scan(const ScanCommand& command) {
    if (command.zap_format && !command.output_file)
        throw UsageError("--format says how -o FILE is written, and no -o is given",
                         "Write it as: scan -o FILE --format zap");
    // The rows are made in the form printed; without live output the
    // caller chooses one at the end.
    const LiveOutput* live = context_.live;
    ScanTable table(
        {!live || live->form() == OutputForm::Words, !live || live->form() == OutputForm::Csv});
    auto show_so_far = [&] {
        if (context_.live)
            context_.live->show(table.text(), &table.csv());
    };
    ScanListeners listeners;
    listeners.observer = context_.scan_observer;
    listeners.begun = [&](const ScanResult& setup) {
        table.begin(setup);
        show_so_far();
    };
    listeners.row_done = [&](const ScanResult&, const ScanEntry& row) {
        table.add(row);
        show_so_far();
    };
    listeners.stop_requested = [this] { return stop_requested(); };
    ScanResult result = scan_channels(machine_, tuner(), command, listeners);

    if (command.svg_file) {
        write_svg_file(*command.svg_file, scan_chart_svg(scan_chart(result.entries, result.atsc,
                                                                    result.where, context_)));
        result.svg_file = *command.svg_file;
    }
    if (command.output_file) {
        std::vector<ChannelFileEntry> found;
        if (const card::TunerModule* module = machine_.chips().tuner)
            found = channel_entries(result.entries, *module->air(), result.input_index);
        write_channel_file(*command.output_file, found,
                           command.zap_format ? ChannelFileFormat::Zap : ChannelFileFormat::Dvbv5);
        result.channel_file =
            ScanChannelFile{*command.output_file, found.size(), command.zap_format};
    }
    Output out;
    // The shell reads the mode scanned from the result whatever is printed;
    // the channels' records are made only for JSON that is printed, and kept
    // as text until then, which is a fraction of their tree.
    out.json = scan_json(result, false);
    if (json_printed()) {
        auto channels = std::make_shared<JsonSpool>();
        for (const ScanEntry& e : result.entries)
            channels->push_back(scan_entry_json(e));
        out.json["channels"] = channels->stand_in();
        out.spools.push_back(channels);
    }
    out.text = table.text() + scan_summary_text(result);
    out.csv = table.csv();
    return out;
}

} // namespace tvcard
