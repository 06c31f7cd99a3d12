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
    // Values go to the driver as given, without the capability checks, so its
    // own refusals can be watched; a refusal is then the command's answer.
    bool unchecked = false;
    std::optional<std::uint32_t> raw_mode;  // --unchecked --mode N: a mode value of any number
    std::optional<std::uint32_t> raw_input; // --unchecked --input N
    // A station by name instead of a frequency: from the air (--station), or
    // from a channel file a scan wrote (--from FILE NAME). Its channel, mode
    // and input are tuned unless given.
    std::optional<std::string> station;
    std::optional<std::string> from_file;
};

struct ModeCommand {
    TunerModeChoice mode = TunerModeChoice::Tv;
    bool unchecked = false;
    std::optional<std::uint32_t> raw; // --unchecked N: the value sent instead of `mode`
};

struct InputCommand {
    InputChoice input = InputChoice::Outside;
    bool unchecked = false;
    std::optional<std::uint32_t> raw; // --unchecked N: the value sent instead of `input`
};

struct WaitCommand {
    hk::VirtualTime duration = 0;
};

// Walks the channel plan and lists what each channel holds.
struct ScanCommand {
    TunerModeChoice mode = TunerModeChoice::Atsc;
    unsigned first = 2;
    unsigned last = 69;
    std::optional<std::string> svg_file; // a bar chart of the channels' quality
    bool progress = false; // a plain progress line a channel on standard error, not a terminal
    std::optional<InputChoice> input;       // the connector to scan; the tuner's when absent
    std::optional<std::string> output_file; // the channels found, as a channel file
    bool zap_format = false;                // that file in the zap tools' line form
};

// Polls the demodulator on the card, like femon does a Linux frontend.
struct WatchCommand {
    hk::VirtualTime duration = 0;
    std::optional<hk::VirtualTime> every;  // the tracking period when absent
    std::optional<std::string> svg_file;   // lock, quality and errors over time
    std::optional<std::uint64_t> count;    // polls; the watch ends at count or duration
    std::optional<TuneCommand> tune_first; // where to tune before watching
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
    // --unchecked: input pin indexes sent as they are (-1 for none, or any
    // index), and a refusal is the command's answer rather than an error.
    bool unchecked = false;
    std::optional<std::int64_t> raw_video;
    std::optional<std::int64_t> raw_audio;
};

// The filters and their pins joined by medium, as a Graphviz file, or drawn
// by Graphviz as SVG, or both; an empty name is no such file.
struct GraphCommand {
    std::string dot_file;
    std::string svg_file;
};

struct RunCommand {
    std::string script; // a path, or "-" for standard input
};

// The overview, or the page of one command or topic.
struct HelpCommand {
    std::optional<std::string> subject;
};

// An interactive session on one booted card (tvcard shell).
struct ShellCommand {};

// The session's own commands, for the shell and scripts: the bus trace
// recorded while on, saved on demand.
struct TraceCommand {
    enum class Action { Show, On, Off, Save };
    Action action = Action::Show;
    std::string file; // Save only
};

// The drivers' debug output: its echo on standard error switched on or off,
// or the drivers' DebugLevel set in the running images; neither shows the state.
struct LogCommand {
    std::optional<bool> on;
    std::optional<std::int32_t> level;
};

// A fault plan armed in the running session, and what of it fired.
struct FaultsCommand {
    enum class Action { List, Load, Clear };
    Action action = Action::List;
    std::string file; // Load only
};

// One message of a bus transfer, i2ctransfer's way: w3@0x61 and its bytes,
// or r1@0x61; the address in its 7-bit form.
struct BusMessage {
    bool read = false;
    std::uint8_t address = 0;
    std::vector<std::uint8_t> bytes; // a write's
    unsigned length = 0;             // a read's
};

// tvcard as a bus client of its own: a transfer of one or more messages
// under one claim of the bus.
struct BusCommand {
    std::vector<BusMessage> messages;
};

// The GPIO lines through the same client: read the pins of MASK, or drive them.
struct GpioCommand {
    bool write = false;
    std::uint32_t mask = 0xFFFFFFFF;
    std::uint32_t value = 0;
};

// Demodulator registers written from REG on, then read back.
struct RegsWriteCommand {
    std::uint8_t reg = 0;
    std::vector<std::uint8_t> values;
};

// A device's driver key written out as a .reg file to edit and boot from
// (--registry, --xbar-registry): the tuner's, or with --crossbar the crossbar's.
struct RegistryExportCommand {
    bool crossbar = false;
    std::string file;
};

using Command =
    std::variant<InfoCommand, CapsCommand, StatusCommand, RegsCommand, TuneCommand, ModeCommand,
                 InputCommand, WaitCommand, ScanCommand, WatchCommand, XbarCommand, RouteCommand,
                 GraphCommand, RunCommand, HelpCommand, ShellCommand, TraceCommand, LogCommand,
                 FaultsCommand, BusCommand, GpioCommand, RegsWriteCommand, RegistryExportCommand>;

// Throws UsageError naming what is wrong and how to write it.
Command parse_command(const std::vector<std::string>& words);

// The crossbar's commands (xbar, route, graph); nothing for another name.
std::optional<Command> parse_crossbar_command(const std::vector<std::string>& words);

// The shell's commands (shell, trace, log, faults); nothing for another name.
std::optional<Command> parse_session_command(const std::vector<std::string>& words);
// The bus pokes (bus, gpio, regs write); nothing for another command.
std::optional<Command> parse_poke_command(const std::vector<std::string>& words);

// registry export; nothing for another command.
std::optional<Command> parse_registry_command(const std::vector<std::string>& words);

// Whether the command only makes sense inside a session (trace, log, faults):
// on tvcard's own command line the global options do their work.
bool is_session_command(const Command& command);

// The words of a command line as they would be typed, for headings and messages.
std::string command_text(const std::vector<std::string>& words);

} // namespace tvcard
