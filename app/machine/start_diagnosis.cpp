#include "app/machine/start_diagnosis.h"

#include "app/ksclient/status_text.h"

#include <optional>

namespace machine {

namespace {

constexpr const char* kDebugHint = "Run with --debug-level 1 to see the driver's messages.";

// The tuner types the tuner driver has capabilities for; it takes the first
// byte of the value.
std::optional<unsigned> unknown_tuner_type(const hk::RegistryKey& driver_key) {
    auto data = driver_key.open_subkey("DriverData");
    if (!data)
        return std::nullopt;
    auto type = data->get_dword("TunerType");
    if (!type)
        return std::nullopt;
    unsigned code = *type & 0xFF;
    if (code >= 1 && code <= 5)
        return std::nullopt;
    return *type;
}

} // namespace

void describe_entry_failure(DeviceState& state) {
    state.failure = "the " + state.function + " driver's DriverEntry failed with " +
                    ks::status_text(state.status);
    state.hint = kDebugHint;
}

void describe_start_failure(DeviceState& state, const hk::RegistryKey& driver_key) {
    state.failure = "the " + state.function +
                    " driver failed to start its device: " + ks::status_text(state.status);
    if (state.function == "tuner") {
        if (auto type = unknown_tuner_type(driver_key)) {
            state.failure += "; its setting TunerType is " + std::to_string(*type) +
                             ", which is no tuner type it knows";
            state.hint = "Set \"TunerType\" under DriverData in " + state.settings_source +
                         " to 1 (NTSC-M), 2 (NTSC-M-J), 3 (PAL-B), 4 (PAL-I) or 5 (NTSC-M and "
                         "ATSC); the built-in card has 5.";
            return;
        }
    }
    state.hint = kDebugHint;
}

} // namespace machine
