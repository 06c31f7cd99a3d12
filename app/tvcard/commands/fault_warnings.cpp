#include "app/tvcard/commands/fault_warnings.h"

#include "app/tvcard/commands/bus_poke.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace tvcard {

namespace {

struct ReadValue {
    const char* name;
    card::ClientFunction reader;
};

// The DriverData values the drivers read, and which driver reads each.
constexpr ReadValue kReadValues[] = {
    {"TunerType", card::ClientFunction::Tuner},
    {"TunerBrand", card::ClientFunction::Tuner},
    {"TunerI2CAddress", card::ClientFunction::Tuner},
    {"TunerInput", card::ClientFunction::Tuner},
    {"TunerMode", card::ClientFunction::Tuner},
    {"TrackingTimeMilliSec", card::ClientFunction::Tuner},
    {"LastVideoSource", card::ClientFunction::Crossbar},
    {"AudioType", card::ClientFunction::Crossbar},
};

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string names_read_by(std::optional<card::ClientFunction> client) {
    std::string names;
    for (const ReadValue& v : kReadValues)
        if (!client || v.reader == *client)
            names += std::string(names.empty() ? "" : ", ") + v.name;
    return names;
}

std::string function_of(card::ClientFunction client) {
    return std::string(card::client_name(client));
}

// Why a fault narrowed to `client` cannot fire: that client's device is not
// on this machine.
std::optional<std::string> missing_client(std::optional<card::ClientFunction> client,
                                          const machine::Machine& machine) {
    if (!client || machine.device(function_of(*client)) != nullptr)
        return std::nullopt;
    return "this machine has no " + function_of(*client) + " device";
}

struct Why {
    const machine::Machine& machine;

    std::optional<std::string> operator()(const card::RegistryFault& f) const {
        if (auto missing = missing_client(f.client, machine))
            return missing;
        if (!f.value)
            return std::nullopt;
        for (const ReadValue& v : kReadValues)
            if (same_name(*f.value, v.name)) {
                if (f.client && *f.client != v.reader)
                    return "the " + function_of(*f.client) + " driver does not read \"" + *f.value +
                           "\" (it reads " + names_read_by(f.client) + ")";
                return std::nullopt;
            }
        return "no driver reads a DriverData value \"" + *f.value + "\" (they read " +
               names_read_by(std::nullopt) + ")";
    }
    std::optional<std::string> operator()(const card::I2cNoAckFault& f) const {
        if (auto missing = missing_client(f.client, machine))
            return missing;
        if (f.device && machine.card().device_at(*f.device & 0xFE) == nullptr)
            return "nothing answers at " + address_byte_text(*f.device) + " on this card";
        return std::nullopt;
    }
    std::optional<std::string> operator()(const card::QueryFault& f) const {
        if (auto missing = missing_client(f.client, machine))
            return missing;
        if (f.interface == card::QueryKind::VideoCommand && f.client &&
            *f.client != card::ClientFunction::Crossbar)
            return "only the crossbar driver sends the video-source command";
        return std::nullopt;
    }
    std::optional<std::string> operator()(const card::PoolAllocationFault& f) const {
        if (!f.image)
            return std::nullopt;
        for (const machine::DeviceState& device : machine.devices())
            if (device.image == *f.image)
                return std::nullopt;
        return "no image \"" + *f.image + "\" is loaded (the drivers are plimtor and vandik)";
    }
    std::optional<std::string> operator()(const card::BusOpenFault& f) const {
        return missing_client(f.client, machine);
    }
    std::optional<std::string> operator()(const card::GpioAccessFault& f) const {
        return missing_client(f.client, machine);
    }
    std::optional<std::string> operator()(const card::ThreadCreationFault&) const {
        return std::nullopt;
    }
    std::optional<std::string> operator()(const card::FilterRegistrationFault&) const {
        return std::nullopt;
    }
};

} // namespace

std::vector<FaultWarning> fault_plan_warnings(const card::FaultPlan& plan,
                                              const machine::Machine& machine) {
    std::vector<FaultWarning> warnings;
    for (std::size_t i = 0; i < plan.faults.size(); ++i) {
        const card::Fault& fault = plan.faults[i];
        if (auto why = std::visit(Why{machine}, fault.what))
            warnings.push_back({i, "fault [" + std::to_string(i) + "] " +
                                       card::describe_fault(fault) + " can never fire: " + *why});
    }
    return warnings;
}

nlohmann::json warnings_json(const std::vector<FaultWarning>& warnings) {
    nlohmann::json list = nlohmann::json::array();
    for (const FaultWarning& w : warnings)
        list.push_back({{"fault", w.fault}, {"warning", w.text}});
    return list;
}

std::string warnings_text(const std::vector<FaultWarning>& warnings) {
    std::string text;
    for (const FaultWarning& w : warnings)
        text += "tvcard: warning: " + w.text + "\n";
    return text;
}

} // namespace tvcard
