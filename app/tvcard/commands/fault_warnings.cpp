#include "app/tvcard/commands/fault_warnings.h"

#include "app/tvcard/commands/bus_poke.h"
#include "card/faults/fault_kinds.h"

#include <nlohmann/json.hpp>

namespace tvcard {

namespace {

// What this machine offers the plan's faults; each kind says what it needs
// (card/faults/fault_kinds.cpp).
class MachineReach : public card::FaultReach {
  public:
    explicit MachineReach(const machine::Machine& machine) : machine_(machine) {}

    // tvcard's own pokes reach the card whenever tvcard pokes, with or
    // without the drivers' devices.
    bool has_client(card::ClientFunction client) const override {
        return client == card::ClientFunction::Tvcard ||
               machine_.device(card::client_name(client)) != nullptr;
    }
    bool answers_at(std::uint8_t address) const override {
        return machine_.card().device_at(address) != nullptr;
    }
    bool image_loaded(std::string_view image) const override {
        for (const machine::DeviceState& device : machine_.devices())
            if (device.image == image)
                return true;
        return false;
    }
    std::string address_text(std::uint8_t address) const override {
        return address_byte_text(address);
    }

  private:
    const machine::Machine& machine_;
};

} // namespace

std::vector<FaultWarning> fault_plan_warnings(const card::FaultPlan& plan,
                                              const machine::Machine& machine) {
    std::vector<FaultWarning> warnings;
    const MachineReach reach(machine);
    for (std::size_t i = 0; i < plan.faults.size(); ++i) {
        const card::Fault& fault = plan.faults[i];
        const card::FaultKind* kind = card::fault_kind_of(fault.what);
        if (kind == nullptr || kind->never_fires == nullptr)
            continue;
        if (auto why = kind->never_fires(fault.what, reach))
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
