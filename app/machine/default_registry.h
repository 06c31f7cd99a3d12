// The registry of each device as the card's INF files install it: the driver
// key with its "DriverData" settings, and where that key lives in the
// platform's registry (the path a .reg file names it by).
#pragma once

#include "app/machine/card_profile.h"
#include "platform/kernel/registry/registry_tree.h"

#include <memory>
#include <string>

namespace machine {

// HKEY_LOCAL_MACHINE\...\Class\{4d36e96c-e325-11ce-bfc1-08002be10318}\0000 and \0001:
// the tuner and the crossbar are the media class's first two devices.
std::string default_tuner_key_path();
std::string default_crossbar_key_path();

// DevLoader and NTMPDriver, and under DriverData: TunerType 5, TunerBrand 6, TunerI2CAddress 0xC2,
// TunerInput 0, TunerMode 1, TrackingTimeMilliSec 250.
std::shared_ptr<hk::RegistryKey> default_tuner_key();
// DevLoader and NTMPDriver, and under DriverData: LastVideoSource 1, AudioType 1.
std::shared_ptr<hk::RegistryKey> default_crossbar_key();

// The same keys with the DriverData another card's INF files install.
std::shared_ptr<hk::RegistryKey> default_tuner_key(const CardProfile& profile);
std::shared_ptr<hk::RegistryKey> default_crossbar_key(const CardProfile& profile);

} // namespace machine
