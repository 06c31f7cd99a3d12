#include "app/tvcard/commands/tune_station.h"

#include "app/tvcard/cli_error.h"
#include "app/tvcard/commands/channel_file.h"

#include "card/air/channel_plan.h"

namespace tvcard {

namespace {

ChannelFileEntry on_the_air(const std::string& name, const machine::Machine& machine) {
    std::vector<ChannelFileEntry> stations;
    if (const card::TunerModule* module = machine.chips().tuner)
        for (const card::Station& s : module->air()->stations())
            if (auto channel = card::station_channel(s))
                stations.push_back({s.name, *channel, s.frequency, s.modulation, s.connector});
    return find_channel_entry(stations, name, "the air");
}

} // namespace

TuneCommand tune_of_station(const TuneCommand& command, const machine::Machine& machine) {
    const char* usage = "Write it as: tune --station NAME, or tune --from FILE NAME";
    if (command.from_file && !command.station)
        throw UsageError("tune --from FILE needs the name of a station in it", usage);
    if (command.channel || command.frequency)
        throw UsageError("tune takes --station NAME or a frequency or --channel, not two", usage);
    TuneCommand tune = command;
    const ChannelFileEntry entry =
        command.from_file
            ? find_channel_entry(read_channel_file(*command.from_file), *command.station,
                                 "the channel file " + *command.from_file)
            : on_the_air(*command.station, machine);
    tune.channel = entry.channel;
    tune.frequency = *card::channel_frequency(entry.channel);
    if (!tune.mode && !tune.raw_mode)
        tune.mode = entry.modulation == card::Modulation::Analog ? TunerModeChoice::Tv
                                                                 : TunerModeChoice::Atsc;
    if (!tune.input && !tune.raw_input)
        tune.input =
            entry.connector == card::Connector::Inside ? InputChoice::Inside : InputChoice::Outside;
    return tune;
}

} // namespace tvcard
