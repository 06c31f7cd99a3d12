// tvcard watch: the demodulator on the card polled like femon polls a Linux
// frontend, every tracking period (or --every): lock, quality, errors and a
// score a line, and the lock and loss events at the moment the driver's lock
// query saw them on the bus. The polls come in words, JSON or CSV, and as a
// picture with --svg.
#include "app/tvcard/commands/bus_writes.h"
#include "app/tvcard/cli_error.h"
#include "app/tvcard/output/csv_table.h"
#include "app/tvcard/commands/demod_reading.h"
#include "app/tvcard/commands/quantities.h"
#include "app/tvcard/commands/cable_remark.h"
#include "app/tvcard/commands/poll_json_text.h"
#include "app/tvcard/commands/session.h"
#include "app/tvcard/commands/watched_tuning.h"
#include "app/tvcard/output/live_output.h"
#include "app/tvcard/pictures/svg_watch_chart.h"
#include "app/tvcard/pictures/svg_writer.h"

#include <cstdio>
#include <optional>
#include <vector>

namespace tvcard {

namespace {

constexpr hk::VirtualTime kDefaultTrackingPeriod = 250 * hk::kMillisecond;
// A watch by count alone runs for at most this long.
constexpr hk::VirtualTime kLongestWatch = 24ll * 3600 * hk::kSecond;

// The tracking loop's poll: TrackingTimeMilliSec, of which the driver uses
// the low 16 bits, 250 ms when it is absent; a period of nothing would never
// move, so it counts as the default here.
hk::VirtualTime tracking_period(const machine::Machine& machine) {
    auto key = machine.driver_key("tuner");
    auto data = key ? key->open_subkey("DriverData") : nullptr;
    auto value = data ? data->get_dword("TrackingTimeMilliSec") : std::nullopt;
    if (!value || (*value & 0xFFFF) == 0)
        return kDefaultTrackingPeriod;
    return hk::VirtualTime(*value & 0xFFFF) * hk::kMillisecond;
}

std::string poll_line(const DemodReading& r, std::uint64_t errors) {
    char text[160];
    std::snprintf(text, sizeof text, "%s  quality 0x%04X (%4.1f dB)  errors %6llu  score %3d",
                  r.locked ? "LOCK" : "----", r.quality_raw, quality_snr_db(r.quality_raw),
                  static_cast<unsigned long long>(errors), reception_score(r));
    return text;
}

// A poll's words after its time are made of its lock, quality and errors
// alone, and a watch of a steady signal reads the same ones poll after
// poll: the line is formatted again only when one of them changes.
class PollLines {
  public:
    const std::string& line(const DemodReading& r, std::uint64_t errors) {
        if (!made_ || r.locked != locked_ || r.quality_raw != quality_raw_ || errors != errors_) {
            text_ = poll_line(r, errors);
            made_ = true;
            locked_ = r.locked;
            quality_raw_ = r.quality_raw;
            errors_ = errors;
        }
        return text_;
    }

  private:
    bool made_ = false;
    bool locked_ = false;
    std::uint16_t quality_raw_ = 0;
    std::uint64_t errors_ = 0;
    std::string text_;
};

// One row a poll; the lock and loss events since the previous poll ride on
// the row that first shows them. The text holds the header and the rows not
// yet handed on: drop() lets go of what was shown.
class WatchCsv {
  public:
    WatchCsv() : text_(CsvTable(header()).text()) {}

    void add(const DemodReading& r, std::uint64_t errors, const std::string& events) {
        char snr[32];
        std::snprintf(snr, sizeof snr, "%.1f", quality_snr_db(r.quality_raw));
        CsvTable row(header());
        row.add_row({csv_seconds(r.time), csv_bool(r.locked), std::to_string(r.quality_raw), snr,
                     std::to_string(errors), std::to_string(reception_score(r)), events});
        text_.append(row.text(), header_size(), std::string::npos);
    }
    const std::string& text() const { return text_; }
    void drop() { text_.clear(); }

  private:
    static std::vector<std::string> header() {
        return {"time_s", "locked", "quality_raw", "snr_db", "errors_read", "score", "events"};
    }
    static std::size_t header_size() {
        static const std::size_t size = CsvTable(header()).text().size();
        return size;
    }

    std::string text_;
};

} // namespace

Output Session::watch(const WatchCommand& command) {
    const card::DemodChip* chip = machine_.chips().demod;
    if (chip == nullptr)
        throw CommandError("this card has no demodulator to watch");
    // Tuned first, like femon after a zap: the tuning's report comes first.
    std::optional<Output> tuned;
    if (command.tune_first)
        tuned = tune(*command.tune_first);
    const hk::VirtualTime every = command.every.value_or(tracking_period(machine_));
    const hk::VirtualTime start = machine_.now();
    const std::uint64_t mark = trace_mark(machine_.card().trace());
    // Each poll reads the bus accesses since the one before.
    card::TraceKeep keep(machine_.card().trace(), start);

    Output out;
    if (tuned) {
        out.text = tuned->text;
        show_record({{"tune", tuned->json}});
    }
    // What is kept is what the outputs in use need: with a live output the
    // words and the table go out as they are made and are let go of then; the
    // polls are kept (small) only for a JSON result, the chart's points only
    // for a chart. So an hour of watching in words or CSV holds no more than
    // a minute of it.
    LiveOutput* live = context_.live;
    const bool json_result = json_printed();
    const bool json_lines = live && live->form() == OutputForm::JsonLines;
    // The words and the table are made only for an output that shows them.
    const bool words = !live || live->form() == OutputForm::Words;
    const bool table = !live || live->form() == OutputForm::Csv;
    // The polls of a JSON result go out of memory as they come: an hour of
    // them is tens of MiB as JSON.
    auto polls = std::make_shared<JsonSpool>();
    nlohmann::json events = nlohmann::json::array();
    out.text += "Watching the demodulator at 0x0A (14) for " +
                (command.count && command.duration >= kLongestWatch
                     ? std::to_string(*command.count) + " poll(s)"
                     : seconds_text(command.duration)) +
                ", every " + seconds_text(every) + ":\n";
    const DemodReading before = read_demod(*chip);
    std::optional<bool> heard = before.locked;
    hk::VirtualTime from = start;
    WatchCsv csv;
    PollLines poll_lines;
    PollJsonText poll_texts;
    WatchChart chart;
    chart.every = every;
    chart.from = start;
    chart.to = start + command.duration;
    chart.samples = {{start, before.locked, quality_snr_db(before.quality_raw), 0}};
    // Each poll is shown as soon as it is made; Ctrl-C ends the watch after it.
    auto show_so_far = [&] {
        if (!live)
            return;
        live->show(out.text, &csv.text());
        // All of it is out now: the next show starts from what comes next.
        out.text.clear();
        csv.drop();
        live->begin(live->form());
    };
    show_so_far();
    std::uint64_t polls_made = 0;
    bool interrupted = false;
    while (machine_.now() - start < command.duration &&
           (!command.count || polls_made < *command.count)) {
        if (stop_requested()) {
            interrupted = true;
            break;
        }
        ++polls_made;
        machine_.run_for(std::min(every, command.duration - (machine_.now() - start)));
        const DemodBusView view = demod_bus_view(machine_.card().trace(), mark, from);
        from = machine_.now();
        keep.move_to(from);
        std::string happened;
        for (const LockReport& report : view.lock_reports) {
            if (heard && *heard == report.locked)
                continue;
            heard = report.locked;
            const char* what = report.locked ? "lock" : "loss";
            events.push_back({{"time_100ns", report.time}, {"event", what}});
            show_record({{"event", events.back()}});
            chart.events.push_back({report.time, report.locked});
            happened +=
                (happened.empty() ? "" : " ") + std::string(what) + "@" + csv_seconds(report.time);
            if (words)
                out.text += "  " + seconds_text(report.time) + "  " +
                            (report.locked ? "lock gained" : "lock lost") + "\n";
        }
        // The whole reading only for a poll of JSON.
        const DemodReading r = json_result ? read_demod(*chip) : read_demod_lock_and_quality(*chip);
        // A poll of JSON is written once, for its line and for the result.
        std::string poll;
        if (json_result)
            poll = poll_texts.text(r, view.errors_read);
        if (json_lines)
            show_record_text("{\"poll\":" + poll + "}");
        if (table)
            csv.add(r, view.errors_read, happened);
        if (command.svg_file)
            chart.samples.push_back(
                {r.time, r.locked, quality_snr_db(r.quality_raw), view.errors_read});
        if (words) {
            out.text += "  ";
            out.text += seconds_text(r.time);
            out.text += "  ";
            out.text += poll_lines.line(r, view.errors_read);
            out.text += '\n';
        }
        if (json_result)
            polls->push_back_text(poll);
        show_so_far();
    }
    if (interrupted)
        out.text += "Watch interrupted after " + std::to_string(polls_made) + " poll(s).\n";
    out.json = {{"command", "watch"},           {"every_100ns", every},       {"from_100ns", start},
                {"time_100ns", machine_.now()}, {"polls", polls->stand_in()}, {"events", events}};
    if (tuned) {
        out.json["tune"] = tuned->json;
        out.spools.insert(out.spools.end(), tuned->spools.begin(), tuned->spools.end());
    }
    out.json["interrupted"] = interrupted;
    if (const card::TunerModule* module = machine_.chips().tuner) {
        if (auto cable = cable_modulation(module->reception())) {
            out.text += cable_watch_line(*cable);
            out.json["cable"] = {{"modulation", *cable}};
        }
    }
    out.spools.push_back(polls);
    out.csv = csv.text();
    if (command.svg_file) {
        chart.to = machine_.now();
        describe_watched_tuning(chart, machine_.chips().tuner, context_);
        write_svg_file(*command.svg_file, watch_chart_svg(chart));
        out.json["svg"] = *command.svg_file;
        out.text += "Wrote the chart of the watch to " + *command.svg_file + ".\n";
    }
    return out;
}

} // namespace tvcard
