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

struct RunCommand {
    std::string script; // a path, or "-" for standard input
};

struct HelpCommand {};

using Command = std::variant<InfoCommand, CapsCommand, StatusCommand, RegsCommand, TuneCommand,
                             ModeCommand, InputCommand, WaitCommand, RunCommand, HelpCommand>;

// Throws UsageError naming what is wrong and how to write it.
Command parse_command(const std::vector<std::string>& words);

// The words of a command line as they would be typed, for headings and messages.
std::string command_text(const std::vector<std::string>& words);

} // namespace tvcard
