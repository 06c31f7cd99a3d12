// Which functions the machine brings up and what settings each starts from.
#include "app/machine/default_registry.h"
#include "app/machine/machine_device.h"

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

void load_settings_file(MachineDevice& device, const std::filesystem::path& path) {
    auto contents = hk::read_reg_file(path);
    if (!contents)
        throw MachineError(MachineErrorKind::Input,
                           "cannot read the " + device.function +
                               "'s settings: " + contents.error().to_string(),
                           "Correct the file (a \"Windows Registry Editor Version 5.00\" .reg "
                           "file holding the device's driver key and its DriverData subkey), or "
                           "leave out --registry to use the built-in card.");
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

std::unique_ptr<MachineDevice> tuner(const MachineOptions& options) {
    auto device = std::make_unique<MachineDevice>();
    device->function = "tuner";
    device->image_name = "plimtor";
    device->client = card::ClientFunction::Tuner;
    if (options.tuner_registry) {
        load_settings_file(*device, *options.tuner_registry);
    } else {
        device->key = default_tuner_key();
        device->key_path = default_tuner_key_path();
    }
    device->key_at_boot = device->key->clone();
    return device;
}

std::unique_ptr<MachineDevice> crossbar() {
    auto device = std::make_unique<MachineDevice>();
    device->function = "crossbar";
    device->image_name = "vandik";
    device->client = card::ClientFunction::Crossbar;
    device->key = default_crossbar_key();
    device->key_path = default_crossbar_key_path();
    device->key_at_boot = device->key->clone();
    return device;
}

bool image_exists(const std::string& name) {
    std::error_code error;
    return std::filesystem::exists(
        std::filesystem::path(ldr::Image::image_directory()) / (name + ".so"), error);
}

} // namespace

std::vector<std::unique_ptr<MachineDevice>> plan_devices(const MachineOptions& options) {
    std::vector<std::unique_ptr<MachineDevice>> devices;
    devices.push_back(tuner(options));
    if (options.with_crossbar && image_exists("vandik"))
        devices.push_back(crossbar());
    return devices;
}

} // namespace machine
