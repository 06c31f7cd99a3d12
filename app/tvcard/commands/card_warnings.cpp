#include "app/tvcard/commands/card_warnings.h"

namespace tvcard {

namespace {

using Values = std::vector<std::pair<std::string, std::uint32_t>>;

Values checked_values(const machine::Machine& machine, const char* function,
                      std::initializer_list<const char*> names) {
    Values values;
    auto key = machine.driver_key(function);
    auto data = key ? key->open_subkey("DriverData") : nullptr;
    if (!data)
        return values;
    for (const char* name : names)
        if (auto value = data->get_dword(name))
            values.emplace_back(name, *value);
    return values;
}

} // namespace

void warn_of_settings_the_card_lacks(const machine::Machine& machine,
                                     const machine::CardProfile& profile, std::ostream& err) {
    for (const machine::SettingMismatch& mismatch :
         machine::settings_the_card_lacks(profile, checked_values(machine, "tuner", {"TunerMode"}),
                                          checked_values(machine, "crossbar", {"AudioType"})))
        err << "tvcard: warning: the " << mismatch.function << "'s " << mismatch.message
            << "; the drivers run as configured\n";
}

} // namespace tvcard
