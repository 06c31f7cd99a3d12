// The card's functions as the Plug and Play installer installed them: which
// installed device is which function, and where its driver key is kept.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace machine {

struct StoreEntry {
    std::filesystem::path driver_key_file; // the .reg file holding the driver key
    std::string hardware_id;
};

// The installed device of `service` (e.g. "plimtor") in the store at `dir`,
// or nothing when it is not installed there. Throws MachineError (input) when
// the store cannot be read.
std::optional<StoreEntry> find_installed(const std::filesystem::path& dir,
                                         const std::string& service);

} // namespace machine
