// The drivers' DebugLevel changed while they run: a write into the loaded
// image's own variable, which its trace and error macros read at every message.
#include "app/machine/machine.h"
#include "app/machine/machine_device.h"

namespace machine {

namespace {

constexpr const char* kDebugLevel = "DebugLevel";

std::int32_t& level_of(ldr::Image& image) {
    return image.variable<std::int32_t>(kDebugLevel);
}

} // namespace

MachineDevice* Machine::loaded_device(std::string_view function) const {
    for (const auto& device : devices_)
        if (device->function == function && device->image && device->image->loaded())
            return device.get();
    return nullptr;
}

std::optional<std::int32_t> Machine::debug_level(std::string_view function) const {
    MachineDevice* device = loaded_device(function);
    if (device == nullptr)
        return std::nullopt;
    return level_of(*device->image);
}

bool Machine::set_debug_level(std::string_view function, std::int32_t level) {
    MachineDevice* device = loaded_device(function);
    if (device == nullptr)
        return false;
    level_of(*device->image) = level;
    return true;
}

std::size_t Machine::set_debug_level(std::int32_t level) {
    std::size_t set = 0;
    for (const auto& device : devices_)
        if (set_debug_level(device->function, level))
            ++set;
    return set;
}

std::vector<DriverDebugLevel> Machine::debug_levels() const {
    std::vector<DriverDebugLevel> levels;
    for (const auto& device : devices_)
        if (std::optional<std::int32_t> level = debug_level(device->function))
            levels.push_back({device->function, device->image_name, *level});
    return levels;
}

} // namespace machine
