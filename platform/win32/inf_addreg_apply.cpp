#include "platform/win32/inf_addreg.h"

#include <algorithm>

namespace win32host {
namespace {

std::shared_ptr<hk::RegistryKey> target_key(hk::RegistryKey& driver_key,
                                            const std::string& subkey) {
    if (subkey.empty()) {
        return driver_key.shared_from_this();
    }
    return driver_key.create_subkey(subkey);
}

// The existing strings followed by the new ones that are not there yet.
hk::RegistryValue appended(const std::optional<hk::RegistryValue>& existing,
                           const hk::RegistryValue& added) {
    std::vector<std::string> strings;
    if (existing) {
        if (auto old = existing->as_multi_string()) {
            strings = *old;
        }
    }
    for (const std::string& s : added.as_multi_string().value_or(std::vector<std::string>{})) {
        if (std::find(strings.begin(), strings.end(), s) == strings.end()) {
            strings.push_back(s);
        }
    }
    return hk::RegistryValue::multi_string(strings);
}

void set_value(hk::RegistryKey& driver_key, const AddRegOperation& op) {
    const auto key = target_key(driver_key, op.subkey);
    const std::optional<hk::RegistryValue> existing = key->get_value(op.value_name);
    if ((op.no_clobber && existing) || (op.overwrite_only && !existing)) {
        return;
    }
    key->set_value(op.value_name, op.append ? appended(existing, op.value) : op.value);
}

} // namespace

void apply_addreg(hk::RegistryKey& driver_key, const std::vector<AddRegOperation>& operations) {
    for (const AddRegOperation& op : operations) {
        switch (op.kind) {
        case AddRegOperation::Kind::CreateKey:
            target_key(driver_key, op.subkey);
            break;
        case AddRegOperation::Kind::SetValue:
            set_value(driver_key, op);
            break;
        case AddRegOperation::Kind::DeleteValue:
            if (op.subkey.empty()) {
                driver_key.delete_value(op.value_name);
            } else if (const auto key = driver_key.open_subkey(op.subkey); key != nullptr) {
                key->delete_value(op.value_name);
            }
            break;
        case AddRegOperation::Kind::DeleteKey:
            driver_key.delete_subkey(op.subkey);
            break;
        }
    }
}

} // namespace win32host
