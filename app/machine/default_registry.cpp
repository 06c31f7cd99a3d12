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
    auto key = hk::RegistryKey::create_root("0000");
    key->set_string("DevLoader", "*ntkern");
    key->set_string("NTMPDriver", "plimtor.sys");
    auto data = key->create_subkey("DriverData");
    data->set_dword("TunerType", 5);
    data->set_dword("TunerBrand", 6);
    data->set_dword("TunerI2CAddress", 0xC2);
    data->set_dword("TunerInput", 0);
    data->set_dword("TunerMode", 1);
    data->set_dword("TrackingTimeMilliSec", 250);
    return key;
}

std::shared_ptr<hk::RegistryKey> default_crossbar_key() {
    auto key = hk::RegistryKey::create_root("0001");
    key->set_string("DevLoader", "*ntkern");
    key->set_string("NTMPDriver", "vandik.sys");
    auto data = key->create_subkey("DriverData");
    data->set_dword("LastVideoSource", 1);
    data->set_dword("AudioType", 1);
    return key;
}

} // namespace machine
