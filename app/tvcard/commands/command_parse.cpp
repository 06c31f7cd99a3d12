#include "app/tvcard/cli_error.h"
#include "app/tvcard/commands/commands.h"
#include "app/tvcard/help/help_model.h"
#include "app/tvcard/help/help_text.h"
#include "app/tvcard/commands/quantities.h"

#include "card/air/channel_plan.h"

namespace tvcard {

namespace {

const char* kTuneUsage = "Write it as: tune FREQUENCY | --channel N [--mode tv|atsc] "
                         "[--input inside|outside] [--wait SECONDS]";

TunerModeChoice mode_of(const std::string& word) {
    if (word == "tv")
        return TunerModeChoice::Tv;
    if (word == "atsc")
        return TunerModeChoice::Atsc;
    throw UsageError("unknown tuner mode '" + word + "'", "The modes are tv and atsc.");
}

InputChoice input_of(const std::string& word) {
    if (word == "inside")
        return InputChoice::Inside;
    if (word == "outside")
        return InputChoice::Outside;
    throw UsageError("unknown tuner input '" + word + "'",
                     "The inputs are inside and outside (the two antenna connectors).");
}

hk::VirtualTime duration_of(const std::string& word, const std::string& what) {
    auto span = parse_duration(word);
    if (!span)
        throw UsageError(what + " needs a span of time such as 2, 0.5 or 250ms, not '" + word +
                         "'");
    return *span;
}

unsigned channel_of(const std::string& word) {
    auto number = parse_integer(word);
    if (!number || *number < 0 || *number > card::kLastChannel ||
        !card::valid_channel(static_cast<unsigned>(*number)))
        throw UsageError("channel '" + word + "' is not in the US broadcast channel plan",
                         "Channels run from " + std::to_string(card::kFirstChannel) + " to " +
                             std::to_string(card::kLastChannel) + ".");
    return static_cast<unsigned>(*number);
}

std::uint32_t frequency_of(const std::string& word) {
    auto hz = parse_frequency(word);
    if (!hz)
        throw UsageError("'" + word + "' is not a frequency",
                         "Give it in Hz (61250000) or with a unit (61.25MHz, 61250kHz).");
    return *hz;
}

// The value after an option, or a usage error naming the option.
const std::string& value_after(const std::vector<std::string>& words, std::size_t* i) {
    if (*i + 1 >= words.size())
        throw UsageError(words[*i] + " needs a value", kTuneUsage);
    return words[++*i];
}

TuneCommand parse_tune(const std::vector<std::string>& words) {
    TuneCommand tune;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--channel") {
            tune.channel = channel_of(value_after(words, &i));
        } else if (word == "--mode") {
            tune.mode = mode_of(value_after(words, &i));
        } else if (word == "--input") {
            tune.input = input_of(value_after(words, &i));
        } else if (word == "--wait") {
            tune.wait = duration_of(value_after(words, &i), "--wait");
        } else if (word.rfind("-", 0) == 0 && word.size() > 1) {
            throw UsageError("unknown option '" + word + "' for tune", kTuneUsage);
        } else if (tune.frequency) {
            throw UsageError("tune takes one frequency, and got '" + word + "' as well",
                             kTuneUsage);
        } else {
            tune.frequency = frequency_of(word);
        }
    }
    if (tune.frequency && tune.channel)
        throw UsageError("tune takes a frequency or --channel, not both", kTuneUsage);
    if (!tune.frequency && !tune.channel)
        throw UsageError("tune needs a frequency or --channel N", kTuneUsage);
    if (tune.channel)
        tune.frequency = *card::channel_frequency(*tune.channel);
    return tune;
}

const char* kScanUsage =
    "Write it as: scan [--mode atsc|tv] [--first N] [--last N] [--svg FILE] [--progress]";
const char* kWatchUsage = "Write it as: watch SECONDS [--every SECONDS] [--svg FILE]";

// A picture's file name: given once, and not an option mistaken for one.
void set_svg_file(std::optional<std::string>& slot, const std::vector<std::string>& words,
                  std::size_t* i, const char* usage) {
    if (*i + 1 >= words.size() || words[*i + 1].empty())
        throw UsageError("--svg needs a file name", usage);
    if (slot)
        throw UsageError("--svg is given twice", usage);
    slot = words[++*i];
}

ScanCommand parse_scan(const std::vector<std::string>& words) {
    ScanCommand scan;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (i + 1 >= words.size() && (word == "--mode" || word == "--first" || word == "--last"))
            throw UsageError(word + " needs a value", kScanUsage);
        if (word == "--svg")
            set_svg_file(scan.svg_file, words, &i, kScanUsage);
        else if (word == "--progress")
            scan.progress = true;
        else if (word == "--mode")
            scan.mode = mode_of(words[++i]);
        else if (word == "--first")
            scan.first = channel_of(words[++i]);
        else if (word == "--last")
            scan.last = channel_of(words[++i]);
        else
            throw UsageError("unknown argument '" + word + "' for scan", kScanUsage);
    }
    if (scan.first > scan.last)
        throw UsageError("scan --first " + std::to_string(scan.first) + " comes after --last " +
                             std::to_string(scan.last),
                         kScanUsage);
    return scan;
}

WatchCommand parse_watch(const std::vector<std::string>& words) {
    WatchCommand watch;
    bool have_duration = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--every") {
            if (i + 1 >= words.size())
                throw UsageError("--every needs a value", kWatchUsage);
            watch.every = duration_of(words[++i], "--every");
            if (*watch.every == 0)
                throw UsageError("--every needs a span longer than nothing", kWatchUsage);
        } else if (word == "--svg") {
            set_svg_file(watch.svg_file, words, &i, kWatchUsage);
        } else if (word.rfind("-", 0) == 0 && word.size() > 1) {
            throw UsageError("unknown option '" + word + "' for watch", kWatchUsage);
        } else if (have_duration) {
            throw UsageError("watch takes one span of time, and got '" + word + "' as well",
                             kWatchUsage);
        } else {
            watch.duration = duration_of(word, "watch");
            have_duration = true;
        }
    }
    if (!have_duration)
        throw UsageError("watch needs SECONDS", kWatchUsage);
    return watch;
}

void expect_arguments(const std::vector<std::string>& words, std::size_t count,
                      const std::string& usage) {
    if (words.size() != count + 1)
        throw UsageError(words[0] + (count == 0 ? " takes no arguments" : " needs " + usage),
                         "Write it as: " + words[0] + (count == 0 ? "" : " " + usage));
}

HelpCommand parse_help(const std::vector<std::string>& words) {
    if (words.size() > 2)
        throw UsageError("help takes one command or topic, and got '" + words[2] + "' as well",
                         "Write it as: help [COMMAND | TOPIC]");
    if (words.size() == 1)
        return HelpCommand{};
    check_help_subject(words[1]);
    return HelpCommand{words[1]};
}

} // namespace

std::string command_text(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

Command parse_command(const std::vector<std::string>& words) {
    if (words.empty())
        throw UsageError("no command given");
    const std::string& name = words[0];
    if (name.rfind("-", 0) == 0 && name.size() > 1)
        throw UsageError("unknown option '" + name + "'");
    if (name == "help")
        return parse_help(words);
    if (name == "info" || name == "caps" || name == "status" || name == "regs") {
        expect_arguments(words, 0, "");
        if (name == "info")
            return InfoCommand{};
        if (name == "caps")
            return CapsCommand{};
        if (name == "status")
            return StatusCommand{};
        return RegsCommand{};
    }
    if (name == "tune")
        return parse_tune(words);
    if (name == "mode") {
        expect_arguments(words, 1, "tv|atsc");
        return ModeCommand{mode_of(words[1])};
    }
    if (name == "input") {
        expect_arguments(words, 1, "inside|outside");
        return InputCommand{input_of(words[1])};
    }
    if (name == "wait") {
        expect_arguments(words, 1, "SECONDS");
        return WaitCommand{duration_of(words[1], "wait")};
    }
    if (name == "scan")
        return parse_scan(words);
    if (name == "watch")
        return parse_watch(words);
    if (auto crossbar = parse_crossbar_command(words))
        return *crossbar;
    if (auto session = parse_session_command(words))
        return *session;
    if (name == "run") {
        expect_arguments(words, 1, "SCRIPT");
        return RunCommand{words[1]};
    }
    throw UsageError("unknown command '" + name + "'",
                     "The commands are " + help::command_names() +
                         "; run 'tvcard help' for what each does.");
}

} // namespace tvcard
