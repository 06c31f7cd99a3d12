#include "app/machine/settings_save.h"

#include "platform/kernel/files/replace_file.h"

#include <system_error>

namespace machine {

void merge_key_changes(const hk::RegistryKey& before, const hk::RegistryKey& after,
                       hk::RegistryKey& target) {
    for (const hk::NamedRegistryValue& value : after.values()) {
        const std::optional<hk::RegistryValue> old = before.get_value(value.name);
        if (!old || *old != value.value)
            target.set_value(value.name, value.value);
    }
    for (const hk::NamedRegistryValue& value : before.values())
        if (!after.get_value(value.name))
            target.delete_value(value.name);
    const std::shared_ptr<hk::RegistryKey> nothing = hk::RegistryKey::create_root("new");
    for (const std::shared_ptr<hk::RegistryKey>& sub : after.subkeys()) {
        const std::shared_ptr<hk::RegistryKey> old = before.open_subkey(sub->name());
        merge_key_changes(old ? *old : *nothing, *sub, *target.create_subkey(sub->name()));
    }
    for (const std::shared_ptr<hk::RegistryKey>& sub : before.subkeys())
        if (!after.open_subkey(sub->name()))
            target.delete_subkey(sub->name());
}

hk::RegResult<void> save_key_changes(const std::filesystem::path& file,
                                     const hk::RegistryKey& before, const hk::RegistryKey& after,
                                     const std::string& key_path, hk::RegFileFormat format) {
    hostfiles::FolderLock lock(file);
    if (lock.error())
        return hk::RegError{0, lock.error()->message};
    std::shared_ptr<hk::RegistryKey> base;
    std::string path = key_path;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        base = before.clone();
    } else {
        auto contents = hk::read_reg_file(file);
        if (!contents)
            return contents.error(); // changed into something unreadable: left alone
        base = contents->key;
        path = contents->key_path;
    }
    merge_key_changes(before, after, *base);
    return hk::save_reg_file(file, *base, path, format);
}

} // namespace machine
