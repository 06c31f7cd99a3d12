#include "app/tvcard/commands/channel_file.h"

#include "app/tvcard/cli_error.h"
#include "app/tvcard/commands/quantities.h"

#include "card/air/channel_plan.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace tvcard {

namespace {

bool analog(const ChannelFileEntry& e) {
    return e.modulation == card::Modulation::Analog;
}

// The frequency the other tools use: a digital signal's centre.
std::uint32_t file_frequency(const ChannelFileEntry& e) {
    return analog(e) ? e.frequency : e.frequency + card::kChannelCentreOffset;
}

const char* dvbv5_system(card::Modulation m) {
    switch (m) {
    case card::Modulation::Vsb8:
        return "ATSC";
    case card::Modulation::Qam64:
    case card::Modulation::Qam256:
        return "DVBC/ANNEX_B";
    case card::Modulation::Analog:
        break;
    }
    return "ANALOG";
}

const char* dvbv5_modulation(card::Modulation m) {
    switch (m) {
    case card::Modulation::Vsb8:
        return "VSB/8";
    case card::Modulation::Qam64:
        return "QAM/64";
    case card::Modulation::Qam256:
        return "QAM/256";
    case card::Modulation::Analog:
        break;
    }
    return "NONE";
}

const char* zap_modulation(card::Modulation m) {
    switch (m) {
    case card::Modulation::Vsb8:
        return "8VSB";
    case card::Modulation::Qam64:
        return "QAM_64";
    case card::Modulation::Qam256:
        return "QAM_256";
    case card::Modulation::Analog:
        break;
    }
    return "ANALOG";
}

std::optional<card::Modulation> modulation_of(const std::string& word) {
    for (card::Modulation m : {card::Modulation::Vsb8, card::Modulation::Qam64,
                               card::Modulation::Qam256, card::Modulation::Analog})
        if (word == dvbv5_modulation(m) || word == zap_modulation(m))
            return m;
    return std::nullopt;
}

std::string trimmed(const std::string& text) {
    std::size_t from = text.find_first_not_of(" \t\r");
    if (from == std::string::npos)
        return "";
    std::size_t to = text.find_last_not_of(" \t\r");
    return text.substr(from, to - from + 1);
}

std::string lower_case(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

[[noreturn]] void bad_line(const std::string& name, std::size_t line, const std::string& why) {
    throw UsageError("channel file '" + name + "', line " + std::to_string(line) + ": " + why,
                     "A channel file is what 'tvcard scan -o FILE' writes (dvbv5, or --format "
                     "zap); see 'tvcard help scan'.");
}

// Back from a file's frequency to the plan's channel and frequency.
void place(ChannelFileEntry& e, std::uint32_t hz, const std::string& name, std::size_t line) {
    auto channel = card::channel_at(hz);
    if (!channel)
        bad_line(name, line, "frequency " + std::to_string(hz) + " is on no channel of the plan");
    e.channel = *channel;
    e.frequency = *card::channel_frequency(*channel);
}

std::uint32_t number_of(const std::string& word, const std::string& name, std::size_t line) {
    auto n = parse_integer(word);
    if (!n || *n <= 0 || *n > 0xFFFFFFFFLL)
        bad_line(name, line, "'" + word + "' is not a frequency in Hz");
    return static_cast<std::uint32_t>(*n);
}

std::vector<ChannelFileEntry> parse_dvbv5(const std::vector<std::string>& lines,
                                          const std::string& name) {
    std::vector<ChannelFileEntry> entries;
    std::map<std::string, std::string> keys;
    std::size_t started = 0;
    std::optional<ChannelFileEntry> entry;
    auto finish = [&] {
        if (!entry)
            return;
        if (!keys.count("FREQUENCY"))
            bad_line(name, started, "[" + entry->name + "] has no FREQUENCY");
        const std::string system = keys.count("DELIVERY_SYSTEM") ? keys["DELIVERY_SYSTEM"] : "";
        if (system == "ANALOG") {
            entry->modulation = card::Modulation::Analog;
        } else {
            auto m = modulation_of(keys.count("MODULATION") ? keys["MODULATION"] : "VSB/8");
            if (!m)
                bad_line(name, started,
                         "[" + entry->name +
                             "] has a MODULATION tvcard does not "
                             "know: " +
                             keys["MODULATION"]);
            entry->modulation = *m;
        }
        std::uint32_t hz = number_of(keys["FREQUENCY"], name, started);
        place(*entry, analog(*entry) ? hz : hz - card::kChannelCentreOffset, name, started);
        if (keys.count("TVCARD_INPUT"))
            entry->connector = keys["TVCARD_INPUT"] == "inside" ? card::Connector::Inside
                                                                : card::Connector::Outside;
        entries.push_back(*entry);
        entry.reset();
        keys.clear();
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = trimmed(lines[i]);
        if (line.empty())
            continue;
        // tvcard's own facts ride in comments the other tools skip.
        if (line[0] == '#') {
            const std::string input = "# tvcard input ";
            if (entry && line.rfind(input, 0) == 0)
                keys["TVCARD_INPUT"] = trimmed(line.substr(input.size()));
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            finish();
            entry = ChannelFileEntry{};
            entry->name = line.substr(1, line.size() - 2);
            started = i + 1;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!entry || equals == std::string::npos)
            bad_line(name, i + 1, "expected [NAME] or KEY = VALUE");
        keys[trimmed(line.substr(0, equals))] = trimmed(line.substr(equals + 1));
    }
    finish();
    return entries;
}

std::vector<ChannelFileEntry> parse_zap(const std::vector<std::string>& lines,
                                        const std::string& name) {
    std::vector<ChannelFileEntry> entries;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = trimmed(lines[i]);
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream in(line);
        for (std::string field; std::getline(in, field, ':');)
            fields.push_back(field);
        if (fields.size() < 3)
            bad_line(name, i + 1, "expected NAME:FREQUENCY:MODULATION:...");
        ChannelFileEntry e;
        e.name = fields[0];
        auto m = modulation_of(fields[2]);
        if (!m)
            bad_line(name, i + 1,
                     "'" + fields[2] + "' is not a modulation (8VSB, QAM_64, QAM_256)");
        e.modulation = *m;
        std::uint32_t hz = number_of(fields[1], name, i + 1);
        place(e, analog(e) ? hz : hz - card::kChannelCentreOffset, name, i + 1);
        entries.push_back(e);
    }
    return entries;
}

} // namespace

std::string channel_file_text(const std::vector<ChannelFileEntry>& entries,
                              ChannelFileFormat format) {
    std::string text;
    for (const ChannelFileEntry& e : entries) {
        const std::string input(card::connector_name(e.connector));
        if (format == ChannelFileFormat::Zap) {
            // No program ids are known: the zap tools' PID fields stay 0.
            text += e.name + ":" + std::to_string(file_frequency(e)) + ":" +
                    zap_modulation(e.modulation) + ":0:0:0\n";
            continue;
        }
        text += "[" + e.name + "]\n";
        text += "\t# tvcard channel " + std::to_string(e.channel) + ", tuned at " +
                std::to_string(e.frequency) + " Hz\n";
        text += "\t# tvcard input " + input + "\n";
        text += std::string("\tDELIVERY_SYSTEM = ") + dvbv5_system(e.modulation) + "\n";
        text += "\tFREQUENCY = " + std::to_string(file_frequency(e)) + "\n";
        if (!analog(e)) {
            text += std::string("\tMODULATION = ") + dvbv5_modulation(e.modulation) + "\n";
            text += "\tINVERSION = AUTO\n";
        }
        text += "\n";
    }
    return text;
}

void write_channel_file(const std::string& path, const std::vector<ChannelFileEntry>& entries,
                        ChannelFileFormat format) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << channel_file_text(entries, format);
    if (!out.flush())
        throw CommandError("cannot write the channel file " + path,
                           "Name a file in a folder you can write to.");
}

std::vector<ChannelFileEntry> parse_channel_file(const std::string& text, const std::string& name) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    for (const std::string& line : lines) {
        const std::string t = trimmed(line);
        if (t.empty() || t[0] == '#')
            continue;
        const bool dvbv5 = t[0] == '[' || t.find('=') != std::string::npos;
        return dvbv5 ? parse_dvbv5(lines, name) : parse_zap(lines, name);
    }
    return {};
}

std::vector<ChannelFileEntry> read_channel_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw UsageError("cannot read the channel file '" + path + "'",
                         "Write one with 'tvcard scan -o " + path + "'.");
    std::stringstream text;
    text << in.rdbuf();
    return parse_channel_file(text.str(), path);
}

const ChannelFileEntry& find_channel_entry(const std::vector<ChannelFileEntry>& entries,
                                           const std::string& name, const std::string& where) {
    for (const ChannelFileEntry& e : entries)
        if (lower_case(e.name) == lower_case(name))
            return e;
    std::string names;
    for (const ChannelFileEntry& e : entries)
        names += (names.empty() ? "" : ", ") + e.name;
    throw CommandError("no station '" + name + "' in " + where,
                       names.empty() ? "It lists no station." : "It lists " + names + ".");
}

} // namespace tvcard
