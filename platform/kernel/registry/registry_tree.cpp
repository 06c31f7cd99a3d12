#include "platform/kernel/registry/registry_tree.h"

#include "platform/kernel/registry/registry_tree_unicode.h"

#include <stdexcept>

namespace hk {

namespace {

std::vector<std::string_view> split_path(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) {
            parts.push_back(path.substr(start));
            return parts;
        }
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
}

std::string quoted_text(std::string_view text) {
    return regtext::excerpt(text);
}

void throw_if_error(const std::optional<std::string>& error) {
    if (error)
        throw std::invalid_argument(*error);
}

std::vector<std::uint8_t> little_endian(std::uint64_t value, std::size_t bytes) {
    std::vector<std::uint8_t> out(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return out;
}

std::optional<std::u16string> decode_utf16(const std::vector<std::uint8_t>& data) {
    return regtext::le_bytes_to_utf16(data.data(), data.size());
}

RegistryValue string_value(ULONG type, std::string_view utf8) {
    auto utf16 = regtext::utf8_to_utf16(utf8);
    if (!utf16)
        throw std::invalid_argument("string data " + quoted_text(utf8) + " is not valid UTF-8");
    utf16->push_back(u'\0');
    return RegistryValue{type, regtext::utf16_to_le_bytes(*utf16)};
}

} // namespace

// ---------------------------------------------------------------- values

RegistryValue RegistryValue::dword(std::uint32_t value) {
    return RegistryValue{REG_DWORD, little_endian(value, 4)};
}

RegistryValue RegistryValue::qword(std::uint64_t value) {
    return RegistryValue{REG_QWORD, little_endian(value, 8)};
}

RegistryValue RegistryValue::string(std::string_view utf8) {
    return string_value(REG_SZ, utf8);
}

RegistryValue RegistryValue::expand_string(std::string_view utf8) {
    return string_value(REG_EXPAND_SZ, utf8);
}

RegistryValue RegistryValue::multi_string(const std::vector<std::string>& utf8_strings) {
    std::u16string all;
    for (const auto& s : utf8_strings) {
        const auto utf16 = regtext::utf8_to_utf16(s);
        if (!utf16)
            throw std::invalid_argument("string data " + quoted_text(s) + " is not valid UTF-8");
        // An empty member or an embedded terminator would end the list early.
        if (utf16->empty() || utf16->find(u'\0') != std::u16string::npos)
            throw std::invalid_argument("a multi-string member is empty or holds a terminator");
        all += *utf16;
        all += u'\0';
    }
    all += u'\0';
    if (utf8_strings.empty())
        all = std::u16string(1, u'\0');
    return RegistryValue{REG_MULTI_SZ, regtext::utf16_to_le_bytes(all)};
}

RegistryValue RegistryValue::binary(std::vector<std::uint8_t> bytes, ULONG type) {
    return RegistryValue{type, std::move(bytes)};
}

std::optional<std::uint32_t> RegistryValue::as_dword() const {
    if (type != REG_DWORD || data.size() != 4)
        return std::nullopt;
    return static_cast<std::uint32_t>(data[0] | (data[1] << 8) | (data[2] << 16) |
                                      (std::uint32_t(data[3]) << 24));
}

std::optional<std::uint64_t> RegistryValue::as_qword() const {
    if (type != REG_QWORD || data.size() != 8)
        return std::nullopt;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i)
        v |= std::uint64_t(data[i]) << (8 * i);
    return v;
}

std::optional<std::string> RegistryValue::as_string() const {
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return std::nullopt;
    auto utf16 = decode_utf16(data);
    if (!utf16)
        return std::nullopt;
    const auto end = utf16->find(u'\0');
    if (end != std::u16string::npos)
        utf16->resize(end);
    return regtext::utf16_to_utf8(*utf16);
}

std::optional<std::vector<std::string>> RegistryValue::as_multi_string() const {
    if (type != REG_MULTI_SZ)
        return std::nullopt;
    const auto utf16 = decode_utf16(data);
    if (!utf16)
        return std::nullopt;
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < utf16->size()) {
        std::size_t end = utf16->find(u'\0', start);
        if (end == std::u16string::npos)
            end = utf16->size();
        if (end == start)
            break; // the empty member that ends the list
        auto member =
            regtext::utf16_to_utf8(std::u16string_view(*utf16).substr(start, end - start));
        if (!member)
            return std::nullopt;
        out.push_back(std::move(*member));
        start = end + 1;
    }
    return out;
}

// ---------------------------------------------------------------- name checks

std::optional<std::string> registry_key_name_error(std::string_view name) {
    if (name.empty())
        return "a key name is empty";
    if (!regtext::utf8_to_utf16(name))
        return "key name " + quoted_text(name) + " is not valid UTF-8";
    if (name.find('\\') != std::string_view::npos)
        return "key name " + quoted_text(name) + " holds a backslash";
    if (name.find('\0') != std::string_view::npos)
        return "key name " + quoted_text(name) + " holds a NUL character";
    if (regtext::utf16_length(name) > kMaxKeyNameChars)
        return "key name " + quoted_text(name) + " is longer than 255 characters";
    return std::nullopt;
}

std::optional<std::string> registry_key_path_error(std::string_view relative_path) {
    if (relative_path.empty())
        return "a key path is empty";
    const auto parts = split_path(relative_path);
    if (parts.size() > kMaxKeyDepth)
        return "key path " + quoted_text(relative_path) + " is deeper than 512 levels";
    for (const auto part : parts) {
        if (part.empty())
            return "key path " + quoted_text(relative_path) + " has an empty level";
        if (auto error = registry_key_name_error(part))
            return error;
    }
    return std::nullopt;
}

std::optional<std::string> registry_value_name_error(std::string_view name) {
    if (!regtext::utf8_to_utf16(name))
        return "value name " + quoted_text(name) + " is not valid UTF-8";
    if (regtext::utf16_length(name) > kMaxValueNameChars)
        return "value name " + quoted_text(name) + " is longer than 16383 characters";
    return std::nullopt;
}

// ---------------------------------------------------------------- keys

RegistryKey::RegistryKey(Private, std::string name, std::weak_ptr<RegistryKey> parent)
    : name_(std::move(name)), parent_(std::move(parent)) {}

RegistryKey::~RegistryKey() = default;

std::shared_ptr<RegistryKey> RegistryKey::create_root(std::string_view name) {
    throw_if_error(registry_key_name_error(name));
    return std::make_shared<RegistryKey>(Private{}, std::string(name),
                                         std::weak_ptr<RegistryKey>());
}

std::string RegistryKey::path() const {
    std::vector<const std::string*> names{&name_};
    for (auto p = parent(); p; p = p->parent())
        names.push_back(&p->name_);
    std::string out;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!out.empty())
            out += '\\';
        out += **it;
    }
    return out;
}

std::size_t RegistryKey::depth() const {
    std::size_t levels = 0;
    for (auto p = parent(); p; p = p->parent())
        ++levels;
    return levels;
}

bool RegistryKey::deleted() const {
    std::lock_guard guard(lock_);
    return deleted_;
}

std::shared_ptr<RegistryKey> RegistryKey::child(std::string_view name) const {
    std::lock_guard guard(lock_);
    const auto it = subkey_index_.find(regtext::fold_case(name));
    return it == subkey_index_.end() ? nullptr : subkeys_[it->second];
}

std::shared_ptr<RegistryKey> RegistryKey::child_or_create(std::string_view name) {
    std::lock_guard guard(lock_);
    if (deleted_)
        return nullptr;
    auto folded = regtext::fold_case(name);
    const auto it = subkey_index_.find(folded);
    if (it != subkey_index_.end())
        return subkeys_[it->second];
    auto key = std::make_shared<RegistryKey>(Private{}, std::string(name), weak_from_this());
    subkey_index_.emplace(std::move(folded), subkeys_.size());
    subkeys_.push_back(key);
    return key;
}

std::shared_ptr<RegistryKey> RegistryKey::create_subkey(std::string_view path) {
    throw_if_error(registry_key_path_error(path));
    const auto parts = split_path(path);
    if (depth() + parts.size() > kMaxKeyDepth)
        throw std::invalid_argument("key path " + quoted_text(path) +
                                    " would nest keys deeper than 512 levels");
    auto key = shared_from_this();
    for (const auto part : parts) {
        key = key->child_or_create(part);
        if (!key)
            throw std::logic_error("cannot create key " + quoted_text(path) +
                                   " under a deleted key");
    }
    return key;
}

std::shared_ptr<RegistryKey> RegistryKey::find_subkey(std::string_view checked_path) const {
    auto key = std::const_pointer_cast<RegistryKey>(shared_from_this());
    for (const auto part : split_path(checked_path)) {
        key = key->child(part);
        if (!key)
            return nullptr;
    }
    return key;
}

std::shared_ptr<RegistryKey> RegistryKey::open_subkey(std::string_view path) const {
    throw_if_error(registry_key_path_error(path));
    return find_subkey(path);
}

bool RegistryKey::delete_subkey(std::string_view path) {
    throw_if_error(registry_key_path_error(path));
    const auto cut = path.rfind('\\');
    std::shared_ptr<RegistryKey> parent_key = shared_from_this();
    if (cut != std::string_view::npos)
        parent_key = find_subkey(path.substr(0, cut));
    if (!parent_key)
        return false;
    const auto last = cut == std::string_view::npos ? path : path.substr(cut + 1);
    std::shared_ptr<RegistryKey> removed;
    {
        std::lock_guard guard(parent_key->lock_);
        const auto it = parent_key->subkey_index_.find(regtext::fold_case(last));
        if (it == parent_key->subkey_index_.end())
            return false;
        removed = parent_key->subkeys_[it->second];
        parent_key->subkeys_.erase(parent_key->subkeys_.begin() +
                                   static_cast<std::ptrdiff_t>(it->second));
        parent_key->subkey_index_.clear();
        for (std::size_t i = 0; i < parent_key->subkeys_.size(); ++i)
            parent_key->subkey_index_.emplace(regtext::fold_case(parent_key->subkeys_[i]->name_),
                                              i);
    }
    removed->mark_deleted();
    return true;
}

void RegistryKey::mark_deleted() {
    std::vector<std::shared_ptr<RegistryKey>> children;
    {
        std::lock_guard guard(lock_);
        deleted_ = true;
        children.swap(subkeys_);
        subkey_index_.clear();
        values_.clear();
        value_index_.clear();
    }
    for (const auto& c : children)
        c->mark_deleted();
}

std::vector<std::shared_ptr<RegistryKey>> RegistryKey::subkeys() const {
    std::lock_guard guard(lock_);
    return subkeys_;
}

void RegistryKey::set_value(std::string_view name, RegistryValue value) {
    throw_if_error(registry_value_name_error(name));
    std::lock_guard guard(lock_);
    if (deleted_)
        throw std::logic_error("cannot set value " + quoted_text(name) + " of a deleted key");
    put_value_locked(name, std::move(value));
}

void RegistryKey::put_value_locked(std::string_view name, RegistryValue value) {
    auto folded = regtext::fold_case(name);
    const auto it = value_index_.find(folded);
    if (it != value_index_.end()) {
        values_[it->second].value = std::move(value);
        return;
    }
    value_index_.emplace(std::move(folded), values_.size());
    values_.push_back(NamedRegistryValue{std::string(name), std::move(value)});
}

std::optional<RegistryValue> RegistryKey::get_value(std::string_view name) const {
    std::lock_guard guard(lock_);
    const auto it = value_index_.find(regtext::fold_case(name));
    if (it == value_index_.end())
        return std::nullopt;
    return values_[it->second].value;
}

bool RegistryKey::delete_value(std::string_view name) {
    std::lock_guard guard(lock_);
    const auto it = value_index_.find(regtext::fold_case(name));
    if (it == value_index_.end())
        return false;
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(it->second));
    value_index_.clear();
    for (std::size_t i = 0; i < values_.size(); ++i)
        value_index_.emplace(regtext::fold_case(values_[i].name), i);
    return true;
}

std::vector<NamedRegistryValue> RegistryKey::values() const {
    std::lock_guard guard(lock_);
    return values_;
}

void RegistryKey::set_dword(std::string_view name, std::uint32_t value) {
    set_value(name, RegistryValue::dword(value));
}

void RegistryKey::set_string(std::string_view name, std::string_view utf8) {
    set_value(name, RegistryValue::string(utf8));
}

std::optional<std::uint32_t> RegistryKey::get_dword(std::string_view name) const {
    const auto v = get_value(name);
    return v ? v->as_dword() : std::nullopt;
}

std::optional<std::string> RegistryKey::get_string(std::string_view name) const {
    const auto v = get_value(name);
    return v ? v->as_string() : std::nullopt;
}

void RegistryKey::copy_into(RegistryKey& target) const {
    for (auto& v : values())
        target.set_value(v.name, std::move(v.value));
    for (const auto& sub : subkeys())
        sub->copy_into(*target.child_or_create(sub->name_));
}

std::shared_ptr<RegistryKey> RegistryKey::clone() const {
    auto root = create_root(name_);
    copy_into(*root);
    return root;
}

bool RegistryKey::same_contents(const RegistryKey& other) const {
    const auto mine = values();
    const auto theirs = other.values();
    if (mine.size() != theirs.size())
        return false;
    for (const auto& v : mine) {
        const auto match = other.get_value(v.name);
        if (!match || !(*match == v.value))
            return false;
    }
    const auto my_keys = subkeys();
    const auto their_keys = other.subkeys();
    if (my_keys.size() != their_keys.size())
        return false;
    for (const auto& sub : my_keys) {
        const auto match = other.child(sub->name_);
        if (!match || !sub->same_contents(*match))
            return false;
    }
    return true;
}

void RegistryKey::set_query_hook(QueryHook hook) {
    std::lock_guard guard(lock_);
    query_hook_ = std::move(hook);
}

void RegistryKey::set_write_hook(WriteHook hook) {
    std::lock_guard guard(lock_);
    write_hook_ = std::move(hook);
}

std::optional<NamedRegistryValue> RegistryKey::query_value(std::string_view name) const {
    std::optional<RegistryValue> stored;
    std::string stored_name(name);
    QueryHook hook;
    {
        std::lock_guard guard(lock_);
        if (deleted_)
            return std::nullopt;
        const auto it = value_index_.find(regtext::fold_case(name));
        if (it != value_index_.end()) {
            stored = values_[it->second].value;
            stored_name = values_[it->second].name;
        }
        hook = query_hook_;
    }
    // The hook runs unlocked: it may well look at the key itself.
    auto seen = hook ? hook(name, stored) : stored;
    if (!seen)
        return std::nullopt;
    return NamedRegistryValue{std::move(stored_name), std::move(*seen)};
}

NTSTATUS RegistryKey::store_value(std::string_view name, RegistryValue value) {
    if (registry_value_name_error(name))
        return STATUS_INVALID_PARAMETER;
    WriteHook hook;
    {
        std::lock_guard guard(lock_);
        hook = write_hook_;
    }
    if (hook) {
        const NTSTATUS verdict = hook(name, value);
        if (!NT_SUCCESS(verdict))
            return verdict;
    }
    std::lock_guard guard(lock_);
    if (deleted_)
        return kStatusKeyDeleted;
    put_value_locked(name, std::move(value));
    return STATUS_SUCCESS;
}

} // namespace hk
