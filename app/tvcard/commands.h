// The commands tvcard carries out, as parsed from the command line or from a
// line of a script.
#pragma once

#include "platform/kernel/hk_core.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tvcard {

struct InfoCommand {};
struct CapsCommand {};
struct StatusCommand {};
// The demodulator's state and registers, as a logic analyser on the card shows them.
struct RegsCommand {};

enum class TunerModeChoice { Tv, Atsc };
enum class InputChoice { Inside, Outside };

struct TuneCommand {
    std::optional<std::uint32_t> frequency; // Hz
    std::optional<unsigned> channel;        // US broadcast channel
    std::optional<TunerModeChoice> mode;
    std::optional<InputChoice> input;
    std::optional<hk::VirtualTime> wait; // after tuning; the tuner's settling time when absent
};

struct ModeCommand {
    TunerModeChoice mode = TunerModeChoice::Tv;
};

struct InputCommand {
    InputChoice input = InputChoice::Outside;
};

struct WaitCommand {
    hk::VirtualTime duration = 0;
};

// Walks the channel plan and lists what each channel holds.
struct ScanCommand {
    TunerModeChoice mode = TunerModeChoice::Atsc;
    unsigned first = 2;
    unsigned last = 69;
};

// Polls the demodulator on the card, like femon does a Linux frontend.
struct WatchCommand {
    hk::VirtualTime duration = 0;
    std::optional<hk::VirtualTime> every; // the tracking period when absent
};

// The crossbar's pins, routes and what can be routed where.
struct XbarCommand {};

enum class VideoChoice { SVideo, Tuner, Composite };
enum class AudioChoice { Tuner, Line, Mute };

// Sets the crossbar's routes: video to the video decoder output, audio to the
// audio decoder output.
struct RouteCommand {
    std::optional<VideoChoice> video;
    std::optional<AudioChoice> audio;
};

// The filters and their pins joined by medium, as a Graphviz file.
struct GraphCommand {
    std::string dot_file;
};

struct RunCommand {
    std::string script; // a path, or "-" for standard input
};

// The overview, or the page of one command or topic.
struct HelpCommand {
    std::optional<std::string> subject;
};

using Command = std::variant<InfoCommand, CapsCommand, StatusCommand, RegsCommand, TuneCommand,
                             ModeCommand, InputCommand, WaitCommand, ScanCommand, WatchCommand,
                             XbarCommand, RouteCommand, GraphCommand, RunCommand, HelpCommand>;

// Throws UsageError naming what is wrong and how to write it.
Command parse_command(const std::vector<std::string>& words);

// The crossbar's commands (xbar, route, graph); nothing for another name.
std::optional<Command> parse_crossbar_command(const std::vector<std::string>& words);

// The words of a command line as they would be typed, for headings and messages.
std::string command_text(const std::vector<std::string>& words);

} // namespace tvcard
