#include "app/tvcard/options.h"

#include "app/tvcard/cli_error.h"
#include "app/tvcard/commands/quantities.h"
#include "platform/loader/image.h"

#include <limits>

namespace tvcard {

namespace {

struct KnownOption {
    const char* name;
    bool takes_value;
};

constexpr KnownOption kOptions[] = {
    {"--registry", true},      {"--xbar-registry", true},
    {"--store", true},         {"--air", true},
    {"--debug-level", true},   {"--trace", true},
    {"--faults", true},        {"--faults-after-boot", false},
    {"--json", false},         {"--realtime", false},
    {"--help", false},         {"-h", false},
    {"--csv", false},          {"--images", true},
    {"--version", false},      {"-V", false},
    {"--schedule-seed", true}, {"--card", true},
    {"--strict", false},
};

const KnownOption* find_option(const std::string& name) {
    for (const KnownOption& known : kOptions)
        if (name == known.name)
            return &known;
    return nullptr;
}

constexpr const char* kDebugLevelHint =
    "The levels are -1 to 2; the drivers print the messages of their level and below: -1 "
    "nothing (the default), 0 trace lines and errors, 1 also the detail lines and the "
    "crossbar's warnings, 2 also the crossbar's trace lines.";

std::int64_t debug_level_of(const std::string& text) {
    auto level = parse_integer(text);
    if (!level || *level < std::numeric_limits<std::int32_t>::min() ||
        *level > std::numeric_limits<std::int32_t>::max())
        throw UsageError("--debug-level needs a whole number, not '" + text + "'", kDebugLevelHint);
    // Below -1 is no level of the drivers': silence is -1.
    if (*level < -1)
        throw UsageError("--debug-level is -1 or more, not '" + text + "'", kDebugLevelHint);
    return *level;
}

std::string images_of(const std::string& text) {
    try {
        ldr::Image::parse_image_source(text);
    } catch (const ldr::LoadError&) {
        throw UsageError("--images needs so, windows or windows=DIR, not '" + text + "'",
                         "windows runs the x64 images that 'make windows' builds "
                         "(build-windows/x64/images); windows=DIR those of another folder.");
    }
    return text;
}

std::uint64_t schedule_seed_of(const std::string& text) {
    auto seed = parse_integer(text);
    if (!seed || *seed < 0)
        throw UsageError("--schedule-seed needs a whole number of 0 or more, not '" + text + "'",
                         "0 runs the simulated threads in the order they became ready; any "
                         "other seed chooses among them, the same way every time.");
    return static_cast<std::uint64_t>(*seed);
}

template <class T>
void set_once(std::optional<T>& slot, T value, const std::string& name) {
    if (slot)
        throw UsageError(name + " is given twice", "Give each option once.");
    slot = std::move(value);
}

void apply(GlobalOptions& options, const std::string& name, const std::string& value) {
    if (name == "--registry")
        set_once(options.registry, value, name);
    else if (name == "--xbar-registry")
        set_once(options.xbar_registry, value, name);
    else if (name == "--store")
        set_once(options.store, value, name);
    else if (name == "--air")
        set_once(options.air, value, name);
    else if (name == "--trace")
        set_once(options.trace, value, name);
    else if (name == "--faults")
        set_once(options.faults, value, name);
    else if (name == "--faults-after-boot")
        options.faults_after_boot = true;
    else if (name == "--debug-level")
        set_once(options.debug_level, debug_level_of(value), name);
    else if (name == "--schedule-seed")
        set_once(options.schedule_seed, schedule_seed_of(value), name);
    else if (name == "--json")
        options.json = true;
    else if (name == "--csv")
        options.csv = true;
    else if (name == "--realtime")
        options.realtime = true;
    else if (name == "--images")
        set_once(options.images, images_of(value), name);
    else if (name == "--version" || name == "-V")
        options.version = true;
    else if (name == "--card")
        set_once(options.card, value, name);
    else if (name == "--strict")
        options.strict = true;
    else
        options.help = true;
}

} // namespace

bool is_global_option(const std::string& word) {
    return find_option(word.substr(0, word.find('='))) != nullptr;
}

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // "--" ends tvcard's own options; the command sees it, to end its own.
        if (word == "--") {
            line.command.insert(line.command.end(), arguments.begin() + i, arguments.end());
            break;
        }
        std::size_t equals = word.find('=');
        std::string name = word.substr(0, equals);
        const KnownOption* known = find_option(name);
        if (known == nullptr) {
            line.command.push_back(word);
            continue;
        }
        std::string value;
        if (known->takes_value) {
            if (equals != std::string::npos) {
                value = word.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            } else {
                throw UsageError(name + " needs a value");
            }
            if (value.empty())
                throw UsageError(name + " needs a value");
        } else if (equals != std::string::npos) {
            throw UsageError(name + " takes no value");
        }
        apply(line.options, name, value);
    }
    return line;
}

} // namespace tvcard
