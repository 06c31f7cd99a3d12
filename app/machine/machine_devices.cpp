// Which functions the machine brings up and what settings each starts from.
#include "app/machine/default_registry.h"
#include "app/machine/machine_device.h"
#include "app/machine/store_devices.h"

#include <cctype>
#include <fstream>
#include <iterator>

namespace machine {

namespace {

// The settings are written back in the file's own encoding and line ends, so
// that saving changes no more of the file than the driver did.
hk::RegFileFormat format_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    hk::RegFileFormat format;
    format.utf16 = head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF &&
                   static_cast<unsigned char>(head[1]) == 0xFE;
    const std::string crlf = format.utf16 ? std::string("\r\0\n\0", 4) : std::string("\r\n");
    const std::string lf = format.utf16 ? std::string("\n\0", 2) : std::string("\n");
    std::size_t first_lf = head.find(lf);
    format.crlf = first_lf == std::string::npos || head.find(crlf) != std::string::npos;
    // The user's comments go back into the file with the driver's changes.
    std::ifstream whole(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    format.comments = hk::reg_file_comments(bytes);
    return format;
}

bool equal_names(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string parent_path(const std::string& key_path) {
    std::size_t cut = key_path.rfind('\\');
    return cut == std::string::npos ? key_path : key_path.substr(0, cut);
}

void load_settings_file(MachineDevice& device, const std::filesystem::path& path,
                        const std::string& option) {
    auto contents = hk::read_reg_file(path);
    if (!contents)
        throw MachineError(MachineErrorKind::Input,
                           "cannot read the " + device.function +
                               "'s settings: " + contents.error().to_string(),
                           "Correct the file (a \"Windows Registry Editor Version 5.00\" .reg "
                           "file holding the device's driver key and its DriverData subkey), or "
                           "leave out " +
                               option + " to use the built-in card.");
    // The shortest path in the file is taken as the driver key; a file that
    // holds only the DriverData section would give the driver an empty key.
    if (equal_names(contents->key->name(), "DriverData") &&
        contents->key->open_subkey("DriverData") == nullptr)
        throw MachineError(MachineErrorKind::Input,
                           "the settings file " + path.string() + " holds [" + contents->key_path +
                               "] but not the driver key above it",
                           "Add the driver key's own section, [" + parent_path(contents->key_path) +
                               "], before the DriverData section.");
    device.key = contents->key;
    device.key_path = contents->key_path;
    device.registry_file = path;
    device.file_format = format_of(path);
}

// One function's settings: its own .reg file when one is given, else its
// installed driver key when booting from a device store, else the built-in
// card's. False when booting from a store that does not have it installed.
bool choose_settings(MachineDevice& device, const MachineOptions& options,
                     const std::optional<std::filesystem::path>& file, const char* option,
                     std::shared_ptr<hk::RegistryKey> (*built_in)(const CardProfile&),
                     std::string (*built_in_path)()) {
    if (file) {
        load_settings_file(device, *file, option);
    } else if (options.device_store) {
        auto installed = find_installed(*options.device_store, device.image_name);
        if (!installed)
            return false;
        load_settings_file(device, installed->driver_key_file, "--store");
        device.store_dir = options.device_store;
    } else {
        device.key = built_in(*options.card_profile);
        device.key_path = built_in_path();
    }
    device.key_at_boot = device.key->clone();
    return true;
}

std::unique_ptr<MachineDevice> tuner(const MachineOptions& options) {
    auto device = std::make_unique<MachineDevice>();
    device->function = "tuner";
    device->image_name = "plimtor";
    device->client = card::ClientFunction::Tuner;
    if (!choose_settings(*device, options, options.tuner_registry, "--registry",
                         static_cast<std::shared_ptr<hk::RegistryKey> (*)(const CardProfile&)>(
                             default_tuner_key),
                         default_tuner_key_path))
        throw MachineError(MachineErrorKind::Input,
                           "the device store " + options.device_store->string() +
                               " has no tuner installed (service plimtor)",
                           "Install plimtor.inf with alvenor (it installs "
                           "STREAM\\plimtor.philips), or leave out --store.");
    return device;
}

// Null when booting from a store where the crossbar is not installed: the
// machine then has the tuner alone, as such a host would.
std::unique_ptr<MachineDevice> crossbar(const MachineOptions& options) {
    auto device = std::make_unique<MachineDevice>();
    device->function = "crossbar";
    device->image_name = "vandik";
    device->client = card::ClientFunction::Crossbar;
    if (!choose_settings(*device, options, options.crossbar_registry, "--xbar-registry",
                         static_cast<std::shared_ptr<hk::RegistryKey> (*)(const CardProfile&)>(
                             default_crossbar_key),
                         default_crossbar_key_path))
        return nullptr;
    return device;
}

bool image_exists(const std::string& name) {
    std::error_code error;
    return std::filesystem::exists(ldr::Image::image_file(name), error);
}

} // namespace

std::vector<std::unique_ptr<MachineDevice>> plan_devices(const MachineOptions& options) {
    std::vector<std::unique_ptr<MachineDevice>> devices;
    if (options.with_tuner)
        devices.push_back(tuner(options));
    if (options.with_crossbar && image_exists("vandik"))
        if (auto device = crossbar(options))
            devices.push_back(std::move(device));
    return devices;
}

} // namespace machine
