#include "app/machine/default_registry.h"

namespace machine {

namespace {

constexpr const char* kMediaClassKey = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\"
                                       "Class\\{4d36e96c-e325-11ce-bfc1-08002be10318}";

} // namespace

std::string default_tuner_key_path() {
    return std::string(kMediaClassKey) + "\\0000";
}

std::string default_crossbar_key_path() {
    return std::string(kMediaClassKey) + "\\0001";
}

std::shared_ptr<hk::RegistryKey> default_tuner_key() {
    return default_tuner_key(builtin_card_profile());
}

std::shared_ptr<hk::RegistryKey> default_crossbar_key() {
    return default_crossbar_key(builtin_card_profile());
}

std::shared_ptr<hk::RegistryKey> default_tuner_key(const CardProfile& profile) {
    auto key = hk::RegistryKey::create_root("0000");
    key->set_string("DevLoader", "*ntkern");
    key->set_string("NTMPDriver", "plimtor.sys");
    auto data = key->create_subkey("DriverData");
    for (const auto& [name, value] : profile.tuner_settings)
        data->set_dword(name, value);
    return key;
}

std::shared_ptr<hk::RegistryKey> default_crossbar_key(const CardProfile& profile) {
    auto key = hk::RegistryKey::create_root("0001");
    key->set_string("DevLoader", "*ntkern");
    key->set_string("NTMPDriver", "vandik.sys");
    auto data = key->create_subkey("DriverData");
    for (const auto& [name, value] : profile.crossbar_settings)
        data->set_dword(name, value);
    return key;
}

} // namespace machine
