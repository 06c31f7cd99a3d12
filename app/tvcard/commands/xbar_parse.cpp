// The crossbar's commands as written on the command line or in a script.
#include "app/tvcard/cli_error.h"
#include "app/tvcard/commands/commands.h"
#include "app/tvcard/commands/unchecked_values.h"

namespace tvcard {

namespace {

const char* kRouteUsage =
    "Write it as: route [--video svideo|tuner|composite] [--audio tuner|line|mute] "
    "[--unchecked]";
const char* kGraphUsage = "Write it as: graph [--dot FILE] [--svg FILE] (one or both)";

VideoChoice video_of(const std::string& word) {
    if (word == "svideo")
        return VideoChoice::SVideo;
    if (word == "tuner")
        return VideoChoice::Tuner;
    if (word == "composite")
        return VideoChoice::Composite;
    throw UsageError("unknown video source '" + word + "'",
                     "The video sources are svideo, tuner and composite.");
}

AudioChoice audio_of(const std::string& word) {
    if (word == "tuner")
        return AudioChoice::Tuner;
    if (word == "line")
        return AudioChoice::Line;
    if (word == "mute")
        return AudioChoice::Mute;
    throw UsageError("unknown audio source '" + word + "'",
                     "The audio sources are tuner, line and mute.");
}

const std::string& value_after(const std::vector<std::string>& words, std::size_t* i,
                               const char* usage) {
    if (*i + 1 >= words.size())
        throw UsageError(words[*i] + " needs a value", usage);
    return words[++*i];
}

RouteCommand parse_route(const std::vector<std::string>& words) {
    RouteCommand route;
    std::optional<std::string> video_word, audio_word;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--video" && !video_word)
            video_word = value_after(words, &i, kRouteUsage);
        else if (word == "--audio" && !audio_word)
            audio_word = value_after(words, &i, kRouteUsage);
        else if (word == "--video" || word == "--audio")
            throw UsageError(word + " is given twice", kRouteUsage);
        else if (word == "--unchecked")
            route.unchecked = true;
        else
            throw UsageError("unknown argument '" + word + "' for route", kRouteUsage);
    }
    // With --unchecked an input pin index (or -1) goes as well as a name.
    auto is_number = [](const std::string& word) {
        return !word.empty() && (word[0] == '-' || (word[0] >= '0' && word[0] <= '9'));
    };
    if (video_word) {
        if (route.unchecked && is_number(*video_word))
            route.raw_video = unchecked_pin_of(*video_word, kRouteUsage);
        else
            route.video = video_of(*video_word);
    }
    if (audio_word) {
        if (route.unchecked && is_number(*audio_word))
            route.raw_audio = unchecked_pin_of(*audio_word, kRouteUsage);
        else
            route.audio = audio_of(*audio_word);
    }
    if (!video_word && !audio_word)
        throw UsageError("route needs --video or --audio", kRouteUsage);
    return route;
}

GraphCommand parse_graph(const std::vector<std::string>& words) {
    GraphCommand graph;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        std::string* slot = word == "--dot"   ? &graph.dot_file
                            : word == "--svg" ? &graph.svg_file
                                              : nullptr;
        if (slot == nullptr)
            throw UsageError("unknown argument '" + word + "' for graph", kGraphUsage);
        if (!slot->empty())
            throw UsageError(word + " is given twice", kGraphUsage);
        const std::string& file = value_after(words, &i, kGraphUsage);
        if (file.empty())
            throw UsageError(word + " needs a file name", kGraphUsage);
        *slot = file;
    }
    if (graph.dot_file.empty() && graph.svg_file.empty())
        throw UsageError("graph needs --dot FILE or --svg FILE", kGraphUsage);
    return graph;
}

} // namespace

std::optional<Command> parse_crossbar_command(const std::vector<std::string>& words) {
    const std::string& name = words[0];
    if (name == "xbar") {
        if (words.size() != 1)
            throw UsageError("xbar takes no arguments", "Write it as: xbar");
        return XbarCommand{};
    }
    if (name == "route")
        return parse_route(words);
    if (name == "graph")
        return parse_graph(words);
    return std::nullopt;
}

} // namespace tvcard
