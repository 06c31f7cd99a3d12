// tvcard registry export: a device's driver key as a .reg file, the starter
// file for --registry and --xbar-registry. The key is the one the device
// booted with (the built-in card's, a settings file's or the device store's),
// before anything the drivers wrote in this session.
#include "app/tvcard/cli_error.h"
#include "app/tvcard/commands/session.h"

#include "app/machine/default_registry.h"
#include "platform/kernel/registry/reg_file.h"

#include <filesystem>

namespace tvcard {

namespace {

const char* kExportUsage = "Write it as: registry export [--crossbar] FILE.reg";

struct SourceKey {
    std::shared_ptr<hk::RegistryKey> key;
    std::string path;
};

} // namespace

std::optional<Command> parse_registry_command(const std::vector<std::string>& words) {
    if (words[0] != "registry")
        return std::nullopt;
    RegistryExportCommand command;
    std::size_t i = 1;
    if (i >= words.size() || words[i] != "export")
        throw UsageError("registry needs export", kExportUsage);
    for (++i; i < words.size(); ++i) {
        if (words[i] == "--crossbar" && !command.crossbar)
            command.crossbar = true;
        else if (words[i].rfind("-", 0) == 0 && words[i].size() > 1)
            throw UsageError("unknown option '" + words[i] + "' for registry export", kExportUsage);
        else if (!command.file.empty())
            throw UsageError("registry export takes one file, and got '" + words[i] + "' as well",
                             kExportUsage);
        else
            command.file = words[i];
    }
    if (command.file.empty())
        throw UsageError("registry export needs a file name", kExportUsage);
    return command;
}

Output Session::registry_export(const RegistryExportCommand& command) {
    const std::string function = command.crossbar ? "crossbar" : "tuner";
    const machine::DeviceState* device = machine_.device(function);
    if (device == nullptr)
        throw CommandError("this machine has no " + function + " device to export",
                           "The device store boots only what alvenor installed there.");
    SourceKey source;
    if (device->settings_source == "the built-in card") {
        source.key =
            command.crossbar ? machine::default_crossbar_key() : machine::default_tuner_key();
        source.path = command.crossbar ? machine::default_crossbar_key_path()
                                       : machine::default_tuner_key_path();
    } else {
        auto contents = hk::read_reg_file(device->settings_source);
        if (!contents)
            throw CommandError("cannot read the " + function +
                               "'s settings again: " + contents.error().to_string());
        source.key = contents->key;
        source.path = contents->key_path;
    }
    // A starter file is for editing: one that exists may hold edits already.
    std::error_code error;
    if (std::filesystem::exists(command.file, error))
        throw CommandError("'" + command.file +
                               "' exists already; registry export does not "
                               "write over a file",
                           "Name a new file, or remove this one first.");
    auto saved = hk::save_reg_file(command.file, *source.key, source.path);
    if (!saved)
        throw CommandError("cannot write the " + function + "'s settings to " + command.file +
                               ": " + saved.error().to_string(),
                           "Name a file in a folder you can write to.");

    const char* option = command.crossbar ? "--xbar-registry" : "--registry";
    Output out;
    out.json = {{"command", "registry export"},
                {"device", function},
                {"file", command.file},
                {"from", device->settings_source},
                {"key_path", source.path}};
    out.text = "Wrote the " + function + "'s driver key (from " + device->settings_source +
               ") to " + command.file + ": [" + source.path + "] and its DriverData.\n" +
               "Edit it and boot from it with: tvcard " + option + " " + command.file + " ...\n";
    return out;
}

} // namespace tvcard
