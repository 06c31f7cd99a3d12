#include "app/tvcard/cli_error.h"
#include "app/tvcard/commands/commands.h"
#include "app/tvcard/commands/did_you_mean.h"
#include "app/tvcard/help/help_model.h"
#include "app/tvcard/help/help_syntax.h"
#include "app/tvcard/help/help_text.h"
#include "app/tvcard/commands/quantities.h"
#include "app/tvcard/commands/unchecked_values.h"
#include "app/tvcard/options.h"

#include "card/air/channel_plan.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace tvcard {

namespace {

// The words of a command as its parser reads them, GNU style: "--name=value"
// split in two, short forms written long, value words in lower case, and
// "--" ending the options; the words from `options_end` on are arguments
// whatever they look like.
struct CommandWords {
    std::vector<std::string> words;
    std::size_t options_end = 0;
};

std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> all_option_names(const help::CommandSyntax& syntax) {
    std::vector<std::string> names;
    for (const auto* options : {&syntax.options, &help::global_option_syntaxes()})
        for (const help::OptionSyntax& option : *options)
            names.insert(names.end(), option.names.begin(), option.names.end());
    return names;
}

// A command with positional arguments calls a stray dash word an option; one
// without calls it an argument, as the parsers always have.
UsageError unknown_option(const help::CommandSyntax& syntax, const std::string& word) {
    const char* what = syntax.arguments.empty() ? "argument" : "option";
    std::string hint = did_you_mean(word, all_option_names(syntax));
    return UsageError("unknown " + std::string(what) + " '" + word + "' for " + syntax.name,
                      hint.empty() ? "Its options are on its page." : hint);
}

// A word that names a value of the page ("ATSC" for atsc) in the page's case.
std::string value_word(const help::CommandSyntax& syntax, const std::string& word) {
    const std::string folded = lower(word);
    if (folded == word)
        return word;
    auto names_it = [&](const help::ValueSpec& value) {
        return value.kind == help::ValueKind::Words &&
               std::find(value.words.begin(), value.words.end(), folded) != value.words.end();
    };
    for (const help::OptionSyntax& option : syntax.options)
        if (option.value && names_it(*option.value))
            return folded;
    for (const auto& place : syntax.arguments)
        for (const help::ValueSpec& value : place)
            if (names_it(value))
                return folded;
    return word;
}

bool looks_like_option(const std::string& word) {
    // "-1" is a number (a log level), not an option.
    return word.size() > 1 && word[0] == '-' && !std::isdigit(static_cast<unsigned char>(word[1]));
}

CommandWords command_words(const std::vector<std::string>& raw) {
    CommandWords out;
    out.words.push_back(raw.at(0));
    const help::CommandSyntax* syntax = help::find_command_syntax(raw[0]);
    bool ended = false;
    for (std::size_t i = 1; i < raw.size(); ++i) {
        const std::string& word = raw[i];
        if (ended) {
            out.words.push_back(word);
            continue;
        }
        if (word == "--") {
            ended = true;
            out.options_end = out.words.size();
            continue;
        }
        if (!looks_like_option(word)) {
            out.words.push_back(syntax ? value_word(*syntax, word) : word);
            continue;
        }
        const std::size_t equals = word.rfind("--", 0) == 0 ? word.find('=') : std::string::npos;
        const std::string name = word.substr(0, equals);
        const help::OptionSyntax* option =
            syntax ? help::find_option_syntax(syntax->options, name) : nullptr;
        // A command of no options says it takes no arguments, unless the word
        // is near one tvcard knows.
        if (syntax && !option && !is_global_option(name) &&
            (!syntax->options.empty() || !did_you_mean(name, all_option_names(*syntax)).empty()))
            throw unknown_option(*syntax, name);
        out.words.push_back(option ? option->names.front() : name);
        if (equals == std::string::npos) {
            // The word after an option that takes a value is that value, dash or not.
            if (option && option->value && i + 1 < raw.size())
                out.words.push_back(value_word(*syntax, raw[++i]));
            continue;
        }
        if (option && !option->value)
            throw UsageError(name + " takes no value", "Write it as " + name + " alone.");
        std::string value = word.substr(equals + 1);
        out.words.push_back(syntax ? value_word(*syntax, value) : value);
    }
    if (!ended)
        out.options_end = out.words.size();
    return out;
}

bool is_option_word(const CommandWords& command, std::size_t i) {
    return i < command.options_end && looks_like_option(command.words[i]);
}

const char* kTuneUsage = "Write it as: tune FREQUENCY | --channel N [--mode tv|atsc] "
                         "[--input inside|outside] [--wait SECONDS] [--unchecked], or tune "
                         "--station NAME | --from FILE NAME";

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

// The longest span a command takes: a day of virtual time.
constexpr hk::VirtualTime kLongestSpan = 24ll * 3600 * hk::kSecond;

hk::VirtualTime duration_of(const std::string& word, const std::string& what) {
    auto span = parse_duration(word);
    if (span)
        return *span;
    static const std::regex number(R"([0-9]+(\.[0-9]+)?(ms|s)?)");
    if (std::regex_match(word, number))
        throw UsageError(what + " " + word + " is longer than the longest span allowed, " +
                             seconds_text(kLongestSpan) + " (a day of virtual time)",
                         "Give a span up to 86400 (seconds) or 86400000ms.");
    throw UsageError(what + " needs a span of time such as 2, 0.5 or 250ms, not '" + word + "'");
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

TuneCommand parse_tune(const CommandWords& command) {
    const std::vector<std::string>& words = command.words;
    TuneCommand tune;
    std::optional<std::string> mode_word, input_word, positional;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (!is_option_word(command, i)) {
            if (positional)
                throw UsageError("tune takes one frequency, and got '" + word + "' as well",
                                 kTuneUsage);
            positional = word;
        } else if (word == "--channel") {
            tune.channel = channel_of(value_after(words, &i));
        } else if (word == "--mode") {
            mode_word = value_after(words, &i);
        } else if (word == "--input") {
            input_word = value_after(words, &i);
        } else if (word == "--wait") {
            tune.wait = duration_of(value_after(words, &i), "--wait");
        } else if (word == "--unchecked") {
            tune.unchecked = true;
        } else if (word == "--station") {
            tune.station = value_after(words, &i);
        } else if (word == "--from") {
            tune.from_file = value_after(words, &i);
        } else {
            throw UsageError("unknown option '" + word + "' for tune", kTuneUsage);
        }
    }
    // Without --unchecked only the named values exist; with it, any number goes too.
    if (mode_word) {
        if (tune.unchecked && !is_mode_word(*mode_word))
            tune.raw_mode = unchecked_value_of(*mode_word, "tuner mode", kTuneUsage);
        else
            tune.mode = mode_of(*mode_word);
    }
    if (input_word) {
        if (tune.unchecked && !is_input_word(*input_word))
            tune.raw_input = unchecked_value_of(*input_word, "tuner input", kTuneUsage);
        else
            tune.input = input_of(*input_word);
    }
    // With --from the word is the station's name in the file; what may not go
    // with a station is told when it is tuned.
    if (tune.from_file) {
        if (positional)
            tune.station = positional;
        positional.reset();
    }
    if ((tune.station || tune.from_file) && !tune.channel && !positional)
        return tune;
    if (positional)
        tune.frequency = frequency_of(*positional);
    if (tune.frequency && tune.channel)
        throw UsageError("tune takes a frequency or --channel, not both", kTuneUsage);
    if (!tune.frequency && !tune.channel)
        throw UsageError("tune needs a frequency or --channel N", kTuneUsage);
    if (tune.channel)
        tune.frequency = *card::channel_frequency(*tune.channel);
    return tune;
}

void set_named(ModeCommand& command, TunerModeChoice mode) {
    command.mode = mode;
}

void set_named(InputCommand& command, InputChoice input) {
    command.input = input;
}

// mode|input [--unchecked] VALUE
template <class Command, class Choice>
Command parse_setting(const std::vector<std::string>& words, const std::string& values,
                      Choice (*named)(const std::string&), bool (*is_named)(const std::string&)) {
    Command command;
    std::vector<std::string> rest;
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "--unchecked")
            command.unchecked = true;
        else
            rest.push_back(words[i]);
    }
    const std::string usage = "Write it as: " + words[0] + " " + values + ", or " + words[0] +
                              " --unchecked VALUE (any number)";
    if (rest.size() != 1)
        throw UsageError(words[0] + " needs " + values, usage);
    if (command.unchecked && !is_named(rest[0]))
        command.raw = unchecked_value_of(rest[0], "tuner " + words[0], usage);
    else
        set_named(command, named(rest[0]));
    return command;
}

const char* kScanUsage =
    "Write it as: scan [--mode atsc|tv] [--first N] [--last N] [--input inside|outside] "
    "[--svg FILE] [-o FILE [--format dvbv5|zap]] [--progress]";
const char* kWatchUsage =
    "Write it as: watch SECONDS [--every SECONDS] [--count COUNT] [--svg FILE] "
    "[--channel N | FREQUENCY] [--mode tv|atsc] [--input inside|outside]";

// A picture's file name: given once, and not an option mistaken for one.
void set_svg_file(std::optional<std::string>& slot, const std::vector<std::string>& words,
                  std::size_t* i, const char* usage) {
    if (*i + 1 >= words.size() || words[*i + 1].empty())
        throw UsageError("--svg needs a file name", usage);
    if (slot)
        throw UsageError("--svg is given twice", usage);
    slot = words[++*i];
}

bool format_is_zap(const std::string& word) {
    if (word == "zap")
        return true;
    if (word == "dvbv5")
        return false;
    throw UsageError("unknown channel file format '" + word + "'",
                     "The formats are dvbv5 (the default) and zap.");
}

ScanCommand parse_scan(const CommandWords& command) {
    const std::vector<std::string>& words = command.words;
    ScanCommand scan;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (!is_option_word(command, i))
            throw UsageError("unknown argument '" + word + "' for scan", kScanUsage);
        if (i + 1 >= words.size() &&
            (word == "--mode" || word == "--first" || word == "--last" || word == "--input" ||
             word == "-o" || word == "--output" || word == "--format"))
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
        else if (word == "--input")
            scan.input = input_of(words[++i]);
        else if ((word == "-o" || word == "--output") && !scan.output_file)
            scan.output_file = words[++i];
        else if (word == "--format")
            scan.zap_format = format_is_zap(words[++i]);
        else
            throw UsageError("unknown argument '" + word + "' for scan", kScanUsage);
    }
    if (scan.output_file && scan.output_file->empty())
        throw UsageError("-o needs a file name", kScanUsage);
    if (scan.first > scan.last)
        throw UsageError("scan --first " + std::to_string(scan.first) + " comes after --last " +
                             std::to_string(scan.last),
                         kScanUsage);
    return scan;
}

// A number of polls: at least one, at most one a tracking period for a day.
std::uint64_t count_of(const std::string& word) {
    constexpr std::int64_t kMostPolls = 24 * 3600 * 4;
    auto count = parse_integer(word);
    if (!count || *count < 1 || *count > kMostPolls)
        throw UsageError("--count needs a number of polls from 1 to " + std::to_string(kMostPolls) +
                             ", not '" + word + "'",
                         kWatchUsage);
    return static_cast<std::uint64_t>(*count);
}

// The tuning a watch does first, like femon after a zap.
TuneCommand& tune_first(WatchCommand& watch) {
    if (!watch.tune_first)
        watch.tune_first = TuneCommand{};
    return *watch.tune_first;
}

WatchCommand parse_watch(const CommandWords& command) {
    const std::vector<std::string>& words = command.words;
    WatchCommand watch;
    bool have_duration = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        const bool option = is_option_word(command, i);
        if (option && i + 1 >= words.size() && word != "--svg")
            throw UsageError(word + " needs a value", kWatchUsage);
        if (!option) {
            // The span first; a word after it that is no span, or one written
            // with its unit, is where to tune.
            static const std::regex span(R"([0-9]+(\.[0-9]+)?(ms|s)?)");
            if (!have_duration && std::regex_match(word, span)) {
                watch.duration = duration_of(word, "watch");
                have_duration = true;
            } else if (have_duration && parse_duration(word)) {
                throw UsageError("watch takes one span of time, and got '" + word + "' as well",
                                 kWatchUsage);
            } else if (!have_duration && !parse_frequency(word)) {
                duration_of(word, "watch"); // says what a span looks like
            } else {
                TuneCommand& tune = tune_first(watch);
                if (tune.frequency)
                    throw UsageError("watch tunes one frequency, and got '" + word + "' as well",
                                     kWatchUsage);
                tune.frequency = frequency_of(word);
            }
        } else if (word == "--every") {
            watch.every = duration_of(words[++i], "--every");
            if (*watch.every == 0)
                throw UsageError("--every needs a span longer than nothing", kWatchUsage);
        } else if (word == "--count") {
            watch.count = count_of(words[++i]);
        } else if (word == "--channel") {
            TuneCommand& tune = tune_first(watch);
            if (tune.frequency || tune.channel)
                throw UsageError("watch takes a frequency or --channel, not both", kWatchUsage);
            tune.channel = channel_of(words[++i]);
            tune.frequency = *card::channel_frequency(*tune.channel);
        } else if (word == "--mode") {
            tune_first(watch).mode = mode_of(words[++i]);
        } else if (word == "--input") {
            tune_first(watch).input = input_of(words[++i]);
        } else if (word == "--svg") {
            set_svg_file(watch.svg_file, words, &i, kWatchUsage);
        } else {
            throw UsageError("unknown option '" + word + "' for watch", kWatchUsage);
        }
    }
    if (!have_duration && !watch.count)
        throw UsageError("watch needs SECONDS",
                         "Or --count COUNT polls. " + std::string(kWatchUsage));
    if (!have_duration)
        watch.duration = kLongestSpan;
    if (watch.tune_first && !watch.tune_first->frequency)
        throw UsageError("watch --mode and --input tune first: name the channel (--channel N) "
                         "or the frequency too",
                         kWatchUsage);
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

namespace {

// The command whose name is raw[0], taken as a name whatever it looks like.
Command parse_named_command(const std::vector<std::string>& raw);

} // namespace

Command parse_command(const std::vector<std::string>& raw) {
    if (raw.empty() || (raw[0] == "--" && raw.size() == 1))
        throw UsageError("no command given");
    if (raw[0] == "--") {
        // Nothing after "--" is an option: not the command's either. The word
        // after it is the command's name as it stands, even a second "--".
        std::vector<std::string> words{raw[1], "--"};
        words.insert(words.end(), raw.begin() + 2, raw.end());
        return parse_named_command(words);
    }
    if (raw[0].rfind("-", 0) == 0 && raw[0].size() > 1) {
        std::vector<std::string> globals;
        for (const help::OptionSyntax& option : help::global_option_syntaxes())
            globals.insert(globals.end(), option.names.begin(), option.names.end());
        std::string hint = did_you_mean(raw[0].substr(0, raw[0].find('=')), globals);
        throw UsageError("unknown option '" + raw[0] + "'",
                         (hint.empty() ? "" : hint + "\n  ") +
                             "Run 'tvcard --help' for the commands and options.");
    }
    return parse_named_command(raw);
}

namespace {

Command parse_named_command(const std::vector<std::string>& raw) {
    const CommandWords command = command_words(raw);
    const std::vector<std::string>& words = command.words;
    const std::string& name = words[0];
    if (name == "help")
        return parse_help(words);
    if (auto poke = parse_poke_command(words))
        return *poke;
    if (auto registry = parse_registry_command(words))
        return *registry;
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
        return parse_tune(command);
    if (name == "mode")
        return parse_setting<ModeCommand>(words, "tv|atsc", mode_of, is_mode_word);
    if (name == "input")
        return parse_setting<InputCommand>(words, "inside|outside", input_of, is_input_word);
    if (name == "wait") {
        expect_arguments(words, 1, "SECONDS");
        return WaitCommand{duration_of(words[1], "wait")};
    }
    if (name == "scan")
        return parse_scan(command);
    if (name == "watch")
        return parse_watch(command);
    if (auto crossbar = parse_crossbar_command(words))
        return *crossbar;
    if (auto session = parse_session_command(words))
        return *session;
    if (name == "run") {
        expect_arguments(words, 1, "SCRIPT");
        return RunCommand{words[1]};
    }
    std::vector<std::string> names;
    for (const help::CommandPage& page : help::command_pages())
        names.emplace_back(page.name);
    std::string hint = did_you_mean(name, names);
    throw UsageError("unknown command '" + name + "'",
                     (hint.empty() ? "" : hint + "\n  ") + "The commands are " +
                         help::command_names() + "; run 'tvcard help' for what each does.");
}

} // namespace

} // namespace tvcard
