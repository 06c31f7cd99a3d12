// tvcard caps, status, tune, mode and input: the tuner property set, through
// the class driver, as an application uses it.
#include "app/tvcard/commands/acquisition.h"
#include "app/tvcard/commands/bus_activity.h"
#include "app/tvcard/commands/bus_poke.h"
#include "app/tvcard/commands/bus_writes.h"
#include "app/tvcard/cli_error.h"
#include "app/tvcard/output/csv_table.h"
#include "app/tvcard/commands/quantities.h"
#include "app/tvcard/output/records.h"
#include "app/tvcard/commands/audio_remark.h"
#include "app/tvcard/commands/session.h"
#include "app/tvcard/commands/tune_result.h"
#include "app/tvcard/commands/tune_station.h"
#include "app/tvcard/output/property_requests.h"
#include "app/tvcard/output/tune_writers.h"

#include <optional>
#include <stdexcept>

namespace tvcard {

namespace {

ULONG mode_value(TunerModeChoice mode) {
    return mode == TunerModeChoice::Atsc ? KSPROPERTY_TUNER_MODE_ATSC : KSPROPERTY_TUNER_MODE_TV;
}

ULONG input_value(InputChoice input) {
    return input == InputChoice::Inside ? 1 : 0;
}

template <class S>
void require_ok(const ks::PropertyReply<S>& reply, const std::string& what) {
    if (!reply.ok())
        throw CommandError("the tuner driver refused " + what + ": " +
                           ks::status_text(reply.status));
}

void add_unchecked(Output& out, const std::string& answers, const card::TraceRecorder& trace,
                   std::uint64_t mark) {
    auto events = bus_activity_since(trace, mark);
    out.json["unchecked"] = true;
    out.json["bus"] = bus_activity_json(events);
    out.text = answers + out.text + bus_activity_text(events);
}

void check_mode_supported(const ks::Tuner& tuner, ULONG mode) {
    auto caps = tuner.caps();
    require_ok(caps, "KSPROPERTY_TUNER_CAPS");
    if (caps.record.ModesSupported & mode)
        return;
    throw CommandError("this tuner cannot work in " + modes_text(mode) + " mode: it supports " +
                           modes_text(caps.record.ModesSupported) + " (ModesSupported " +
                           std::to_string(caps.record.ModesSupported) + ")",
                       "ATSC needs an NTSC-M tuner with ATSC, TunerType 5 (the built-in card's).");
}

void check_input_exists(const KSPROPERTY_TUNER_MODE_CAPS_S& caps, ULONG input) {
    if (input < caps.NumberOfInputs)
        return;
    throw CommandError("this tuner has " + std::to_string(caps.NumberOfInputs) +
                           " input(s), so it has no " + input_text(input) + " (input " +
                           std::to_string(input) + ")",
                       "Use --input outside (input 0).");
}

void check_in_range(const KSPROPERTY_TUNER_MODE_CAPS_S& caps, std::uint32_t hz) {
    if (hz >= caps.MinFrequency && hz <= caps.MaxFrequency)
        return;
    throw CommandError("frequency " + frequency_text(hz) + " is outside the tuner's range",
                       "The tuner tunes from " + std::to_string(caps.MinFrequency) + " to " +
                           std::to_string(caps.MaxFrequency) + " Hz (channels 2 to 69).");
}

std::string refused_write_hint(const std::vector<BusWrite>& writes, std::uint8_t address) {
    for (const BusWrite& w : writes)
        if (!w.acknowledged)
            return "Nothing acknowledged the PLL write at address " + address_byte_text(address) +
                   "; check TunerI2CAddress in the settings (the card's tuner module is at 0x61 "
                   "(C2)).";
    if (writes.empty())
        return "No PLL write reached address " + address_byte_text(address) +
               "; run with --debug-level 1 to see the driver's messages.";
    return "Run with --debug-level 1 to see the driver's messages.";
}

// --csv of caps and status: a row a field of each record, in the order the
// records are laid out, with the values as the JSON gives them; a medium's
// members each get a row of their own (VideoMedium.Set ...).
struct CsvRecord {
    const char* property;
    std::vector<const char*> fields;
};

void add_value_rows(CsvTable& table, const std::vector<std::string>& lead, const std::string& field,
                    const nlohmann::json& value) {
    if (value.is_object()) {
        for (const char* member : {"Set", "Id", "Flags"})
            add_value_rows(table, lead, field + "." + member, value.at(member));
        return;
    }
    std::vector<std::string> row = lead;
    row.push_back(field);
    row.push_back(value.is_string() ? value.get<std::string>() : value.dump());
    table.add_row(std::move(row));
}

// `lead` goes before each row (the time of a status). Throws std::logic_error
// when a record holds a field the list does not, so none goes missing.
std::string records_csv(const nlohmann::json& properties, const std::vector<CsvRecord>& records,
                        std::vector<std::string> header, const std::vector<std::string>& lead) {
    for (const char* column : {"property", "field", "value"})
        header.push_back(column);
    CsvTable table(std::move(header));
    for (const CsvRecord& record : records) {
        const nlohmann::json& fields = properties.at(record.property).at("record");
        if (fields.size() != record.fields.size())
            throw std::logic_error(std::string("the CSV of ") + record.property + " lists " +
                                   std::to_string(record.fields.size()) + " of its " +
                                   std::to_string(fields.size()) + " fields");
        std::vector<std::string> row_lead = lead;
        row_lead.push_back(record.property);
        for (const char* field : record.fields)
            add_value_rows(table, row_lead, field, fields.at(field));
    }
    return table.text();
}

std::string caps_csv(const nlohmann::json& properties) {
    return records_csv(properties,
                       {{"KSPROPERTY_TUNER_CAPS",
                         {"ModesSupported", "VideoMedium", "TVAudioMedium", "RadioAudioMedium"}},
                        {"KSPROPERTY_TUNER_MODE_CAPS",
                         {"Mode", "StandardsSupported", "MinFrequency", "MaxFrequency",
                          "TuningGranularity", "NumberOfInputs", "SettlingTime", "Strategy"}}},
                       {}, {});
}

std::string status_csv(const nlohmann::json& properties, hk::VirtualTime now) {
    return records_csv(
        properties,
        {{"KSPROPERTY_TUNER_STATUS", {"CurrentFrequency", "PLLOffset", "SignalStrength", "Busy"}},
         {"KSPROPERTY_TUNER_MODE", {"Mode"}},
         {"KSPROPERTY_TUNER_INPUT", {"InputIndex"}}},
        {"time_s"}, {csv_seconds(now)});
}

// Where the trace is read from after a frequency request: after `mark`, and
// from `tuned_at`, the end of the request, on.
struct TunedAt {
    std::uint64_t mark = 0;
    hk::VirtualTime tuned_at = 0;
    BusWriteFold& pll_writes; // to the tuner module since the mark
};

// Once the driver took the frequency: the wait the command asks for, then the
// tuner's records and what the card shows, into `result` (its mode already read).
void read_tuned_card(machine::Machine& machine, const ks::Tuner& t, const TuneCommand& command,
                     const KSPROPERTY_TUNER_MODE_CAPS_S& caps, TunedAt from, TuneResult& result) {
    const bool atsc = result.mode.record.Mode == KSPROPERTY_TUNER_MODE_ATSC;
    const hk::VirtualTime settling = hk::VirtualTime(caps.SettlingTime) * hk::kMillisecond;
    hk::VirtualTime wait = command.wait.value_or(settling);
    DemodBusFold bus(machine.card().trace(), from.mark, from.tuned_at);
    if (atsc && !command.wait)
        wait = wait_for_lock(machine, bus, from.tuned_at, settling, kAcquisitionLimit,
                             &from.pll_writes)
                   .waited;
    else
        machine.run_for(wait);
    result.waited = wait;
    result.status = t.status();
    require_ok(result.status, "KSPROPERTY_TUNER_STATUS");
    result.input = t.input();
    require_ok(result.input, "KSPROPERTY_TUNER_INPUT");
    result.pll_writes = from.pll_writes.look(machine.now());
    result.time = machine.now();
    if (const card::TunerModule* module = machine.chips().tuner)
        result.reception = module->reception();
    if (atsc && machine.chips().demod)
        result.acquisition = acquisition_since(machine, bus, from.tuned_at);
}

} // namespace

Output Session::caps() {
    ks::Tuner t = tuner();
    auto caps = t.caps();
    require_ok(caps, "KSPROPERTY_TUNER_CAPS");
    auto mode = t.mode();
    require_ok(mode, "KSPROPERTY_TUNER_MODE");
    auto mode_caps = t.mode_caps(mode.record.Mode);
    require_ok(mode_caps, "KSPROPERTY_TUNER_MODE_CAPS");

    Output out;
    out.json = {{"command", "caps"},
                {"properties",
                 {{"KSPROPERTY_TUNER_CAPS", reply_json(caps)},
                  {"KSPROPERTY_TUNER_MODE_CAPS", reply_json(mode_caps)}}}};
    out.text = "KSPROPERTY_TUNER_CAPS\n" + record_text(caps.record) +
               "KSPROPERTY_TUNER_MODE_CAPS (the current mode)\n" +
               record_text(mode_caps.record, mode_caps.property.Mode);
    out.csv = caps_csv(out.json["properties"]);
    return out;
}

Output Session::status() {
    ks::Tuner t = tuner();
    auto status = t.status();
    require_ok(status, "KSPROPERTY_TUNER_STATUS");
    auto mode = t.mode();
    require_ok(mode, "KSPROPERTY_TUNER_MODE");
    auto input = t.input();
    require_ok(input, "KSPROPERTY_TUNER_INPUT");

    Output out;
    out.json = {{"command", "status"},
                {"time_100ns", machine_.now()},
                {"properties", tuner_state_json(status, mode, input)}};
    out.text = "KSPROPERTY_TUNER_STATUS at " + seconds_text(machine_.now()) + "\n" +
               record_text(status.record) +
               field_line("Mode", std::to_string(mode.record.Mode) + " (" +
                                      modes_text(mode.record.Mode) + ")") +
               field_line("InputIndex", std::to_string(input.record.InputIndex) + " (" +
                                            input_text(input.record.InputIndex) + ")");
    out.csv = status_csv(out.json["properties"], machine_.now());
    add_silent_audio_remark(machine_, out);
    return out;
}

Output Session::mode(const ModeCommand& command) {
    ks::Tuner t = tuner();
    ULONG value = command.raw ? *command.raw : mode_value(command.mode);
    if (!command.unchecked)
        check_mode_supported(t, value);
    const std::uint64_t mark = activity_mark(machine_.card().trace());
    auto set = t.set_mode(value);
    if (!command.unchecked)
        require_ok(set, "KSPROPERTY_TUNER_MODE " + std::to_string(value));
    auto now = t.mode();
    require_ok(now, "KSPROPERTY_TUNER_MODE");

    Output out;
    out.json = {{"command", "mode"},
                {"requests", {request_json("KSPROPERTY_TUNER_MODE", "set", set)}},
                {"properties", {{"KSPROPERTY_TUNER_MODE", reply_json(now)}}}};
    out.text = "Tuner mode is " + modes_text(now.record.Mode) + " (KSPROPERTY_TUNER_MODE " +
               std::to_string(now.record.Mode) + ").\n";
    if (command.unchecked)
        add_unchecked(out, answer_line("KSPROPERTY_TUNER_MODE", value, set),
                      machine_.card().trace(), mark);
    return out;
}

Output Session::input(const InputCommand& command) {
    ks::Tuner t = tuner();
    ULONG value = command.raw ? *command.raw : input_value(command.input);
    if (!command.unchecked) {
        auto mode = t.mode();
        require_ok(mode, "KSPROPERTY_TUNER_MODE");
        auto caps = t.mode_caps(mode.record.Mode);
        require_ok(caps, "KSPROPERTY_TUNER_MODE_CAPS");
        check_input_exists(caps.record, value);
    }
    const std::uint64_t mark = activity_mark(machine_.card().trace());
    auto set = t.set_input(value);
    if (!command.unchecked)
        require_ok(set, "KSPROPERTY_TUNER_INPUT " + std::to_string(value));
    auto now = t.input();
    require_ok(now, "KSPROPERTY_TUNER_INPUT");

    Output out;
    out.json = {{"command", "input"},
                {"requests", {request_json("KSPROPERTY_TUNER_INPUT", "set", set)}},
                {"properties", {{"KSPROPERTY_TUNER_INPUT", reply_json(now)}}}};
    out.text = "Tuner input is the " + input_text(now.record.InputIndex) +
               " (KSPROPERTY_TUNER_INPUT " + std::to_string(now.record.InputIndex) +
               "); it takes effect at the next frequency.\n";
    if (command.unchecked)
        add_unchecked(out, answer_line("KSPROPERTY_TUNER_INPUT", value, set),
                      machine_.card().trace(), mark);
    return out;
}

// Nothing is printed here: output/tune_writers.h makes the record's words and JSON.
TuneResult tune_card(machine::Machine& machine, const ks::Tuner& t, const TuneCommand& command,
                     std::uint8_t tuner_address) {
    TuneResult result;
    result.unchecked = command.unchecked;
    result.channel = command.channel;
    result.station = command.station;
    const bool checked = !command.unchecked;
    const std::uint64_t start_mark = activity_mark(machine.card().trace());

    if (command.mode || command.raw_mode) {
        ULONG value = command.raw_mode ? *command.raw_mode : mode_value(*command.mode);
        if (checked)
            check_mode_supported(t, value);
        result.mode_set = {value, t.set_mode(value)};
        if (checked)
            require_ok(result.mode_set->reply, "KSPROPERTY_TUNER_MODE " + std::to_string(value));
    }
    auto mode = t.mode();
    require_ok(mode, "KSPROPERTY_TUNER_MODE");
    auto caps = t.mode_caps(mode.record.Mode);
    require_ok(caps, "KSPROPERTY_TUNER_MODE_CAPS");
    if (command.input || command.raw_input) {
        ULONG value = command.raw_input ? *command.raw_input : input_value(*command.input);
        if (checked)
            check_input_exists(caps.record, value);
        result.input_set = {value, t.set_input(value)};
        if (checked)
            require_ok(result.input_set->reply, "KSPROPERTY_TUNER_INPUT " + std::to_string(value));
    }

    const std::uint32_t hz = *command.frequency;
    result.frequency = hz;
    if (checked)
        check_in_range(caps.record, hz);
    result.tuner_address = tuner_address;
    const std::uint64_t mark = trace_mark(machine.card().trace());
    // The PLL writes and the acquisition are read from the bus trace afterwards.
    const hk::VirtualTime requested_at = machine.now();
    std::optional<card::TraceKeep> keep(std::in_place, machine.card().trace(), requested_at);
    KSPROPERTY_TUNER_FREQUENCY_S request{};
    request.Frequency = hz;
    if (command.channel)
        request.Channel = *command.channel;
    result.frequency_set = {hz, t.set_frequency(request)};
    // Acquisition is timed from the end of the request: the tracking thread it
    // stopped may have read the previous channel's lock on its way out.
    const hk::VirtualTime tuned_at = machine.now();
    if (!result.tuned() && !checked) {
        // The refusal is what was asked to see: the answers and what reached the card.
        result.time = machine.now();
        result.bus = bus_activity_since(machine.card().trace(), start_mark);
        return result;
    }
    if (!result.tuned()) {
        result.pll_writes = writes_to(machine.card().trace(), tuner_address, mark);
        throw CommandError("the tuner driver could not tune " + frequency_text(hz) + ": " +
                               ks::status_text(result.frequency_set.reply.status),
                           refused_write_hint(result.pll_writes, tuner_address),
                           tune_refusal_json(result));
    }

    result.mode = mode;
    // From here on the readers keep what they have still to read.
    BusWriteFold pll_writes(machine.card().trace(), tuner_address, mark, requested_at);
    keep.reset();
    read_tuned_card(machine, t, command, caps.record, {mark, tuned_at, pll_writes}, result);
    return result;
}

Output Session::tune(const TuneCommand& given) {
    const TuneCommand command =
        given.station || given.from_file ? tune_of_station(given, machine_) : given;
    const TuneResult result = tune_card(machine_, tuner(), command, tuner_address());
    Output out;
    out.json = tune_json(result);
    out.text = tune_text(result);
    return out;
}

} // namespace tvcard
