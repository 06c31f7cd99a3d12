// Saving what a session's drivers changed in their driver keys, at its end,
// without undoing what others wrote to the same file meanwhile (an installer
// run, a second tvcard, the other function's save into one shared file): the
// changes alone (values set or removed, subkeys made or removed since boot)
// are applied to the file as it is on disk at save time, read, changed and
// written under a lock.
#pragma once

#include "platform/kernel/registry/reg_file.h"
#include "platform/kernel/registry/registry_tree.h"

#include <filesystem>
#include <string>

namespace machine {

// Makes in `target` the changes that lead from `before` to `after`.
void merge_key_changes(const hk::RegistryKey& before, const hk::RegistryKey& after,
                       hk::RegistryKey& target);

// Applies the changes from `before` to `after` to the .reg file `file` as it
// now is (or to `before` when the file is gone), under an exclusive lock on
// its folder, and saves it in `format`. The caller holds any store lock.
hk::RegResult<void> save_key_changes(const std::filesystem::path& file,
                                     const hk::RegistryKey& before, const hk::RegistryKey& after,
                                     const std::string& key_path, hk::RegFileFormat format);

} // namespace machine
