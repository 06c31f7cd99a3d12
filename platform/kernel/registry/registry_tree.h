// The host kernel's registry: an in-memory tree of keys with typed values.
// Each device's driver key is the root of one such tree; the NT registry calls
// (registry_calls.h) and the .reg file reader and writer (reg_file.h) work on it.
//
// Names of keys and values are UTF-8 and compared without regard to case, the
// way the platform compares them (the folding covers ASCII and Latin-1 letters).
// A key keeps the spelling it was created with. Subkeys and values are listed in
// the order they were first created.
//
// Every key has its own lock, so simulated threads may use one tree at once.
#pragma once

#include "platform/include/nt_kernel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hk {

// The platform's own limits, kept so that no tree is built that the platform
// could not hold (and so hostile input cannot nest keys without bound).
inline constexpr std::size_t kMaxKeyNameChars = 255;     // UTF-16 units per key name
inline constexpr std::size_t kMaxValueNameChars = 16383; // UTF-16 units per value name
inline constexpr std::size_t kMaxKeyDepth = 512;         // levels of keys below a root

// One typed value: the type number as the platform stores it and the data bytes
// exactly as a query returns them (strings as UTF-16LE with their terminator).
struct RegistryValue {
    ULONG type = REG_NONE;
    std::vector<std::uint8_t> data;

    static RegistryValue dword(std::uint32_t value);
    static RegistryValue qword(std::uint64_t value);
    static RegistryValue string(std::string_view utf8);        // REG_SZ
    static RegistryValue expand_string(std::string_view utf8); // REG_EXPAND_SZ
    static RegistryValue multi_string(const std::vector<std::string>& utf8_strings);
    static RegistryValue binary(std::vector<std::uint8_t> bytes, ULONG type = REG_BINARY);

    // The typed readings; empty when the type or the data's shape does not match
    // (a REG_DWORD of other than 4 bytes, a string that is not valid UTF-16 ...).
    std::optional<std::uint32_t> as_dword() const;
    std::optional<std::uint64_t> as_qword() const;
    std::optional<std::string> as_string() const; // REG_SZ and REG_EXPAND_SZ
    std::optional<std::vector<std::string>> as_multi_string() const;

    bool operator==(const RegistryValue&) const = default;
};

struct NamedRegistryValue {
    std::string name; // "" is the key's default value
    RegistryValue value;
    bool operator==(const NamedRegistryValue&) const = default;
};

// Why a key name, a relative key path or a value name is not acceptable; empty
// when it is. Callers holding outside input check with these first; the
// RegistryKey calls throw std::invalid_argument with the same text otherwise.
std::optional<std::string> registry_key_name_error(std::string_view name);
std::optional<std::string> registry_key_path_error(std::string_view relative_path);
std::optional<std::string> registry_value_name_error(std::string_view name);

class RegistryKey : public std::enable_shared_from_this<RegistryKey> {
  public:
    // What the NT calls consult before they answer a query: given the stored
    // value (or none), return what the caller shall see (or none: "missing").
    // Lets a test report a value missing, of another type or too long.
    using QueryHook = std::function<std::optional<RegistryValue>(
        std::string_view name, const std::optional<RegistryValue>& stored)>;
    // Consulted before a ZwSetValueKey stores a value: a failure status refuses
    // the write, STATUS_SUCCESS lets it through.
    using WriteHook = std::function<NTSTATUS(std::string_view name, const RegistryValue& value)>;

    // A new tree. The root's name is only a label (a driver key is "0000").
    static std::shared_ptr<RegistryKey> create_root(std::string_view name);

    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey();

    const std::string& name() const { return name_; }
    std::shared_ptr<RegistryKey> parent() const { return parent_.lock(); }
    // Names from the tree's root down to this key, joined with backslashes.
    std::string path() const;
    // Levels below the root (the root is 0).
    std::size_t depth() const;
    // A deleted key stays usable through references held to it, but it holds
    // nothing and takes nothing, as a deleted key behind an open handle does.
    bool deleted() const;

    // Subkeys. A path may name several levels ("DriverData\\Sub"). create_subkey
    // opens what exists and creates what is missing; open_subkey gives null when a
    // level is missing; delete_subkey removes the whole subtree and returns false
    // when there was none. Invalid paths throw std::invalid_argument.
    std::shared_ptr<RegistryKey> create_subkey(std::string_view path);
    std::shared_ptr<RegistryKey> open_subkey(std::string_view path) const;
    bool delete_subkey(std::string_view path);
    std::vector<std::shared_ptr<RegistryKey>> subkeys() const;

    // Values. set_value replaces a value of the same name (keeping its place).
    void set_value(std::string_view name, RegistryValue value);
    std::optional<RegistryValue> get_value(std::string_view name) const;
    bool delete_value(std::string_view name);
    std::vector<NamedRegistryValue> values() const;

    void set_dword(std::string_view name, std::uint32_t value);
    void set_string(std::string_view name, std::string_view utf8);
    std::optional<std::uint32_t> get_dword(std::string_view name) const;
    std::optional<std::string> get_string(std::string_view name) const;

    // A deep copy as the root of a new tree (hooks are not copied).
    std::shared_ptr<RegistryKey> clone() const;
    // Same values (names compared without case, order ignored) and same subkeys,
    // recursively. The key's own name is not compared.
    bool same_contents(const RegistryKey& other) const;

    void set_query_hook(QueryHook hook);
    void set_write_hook(WriteHook hook);

    // Used by the NT calls: like get_value and set_value, but through the fault
    // hooks, and without throwing (a deleted key gives STATUS_KEY_DELETED). The
    // name answered is the stored spelling (the asked one for a value that only
    // the hook reports).
    std::optional<NamedRegistryValue> query_value(std::string_view name) const;
    NTSTATUS store_value(std::string_view name, RegistryValue value);
    // Opens an existing subkey by a path already checked; null when missing.
    std::shared_ptr<RegistryKey> find_subkey(std::string_view checked_path) const;

  private:
    struct Private {};

  public:
    RegistryKey(Private, std::string name, std::weak_ptr<RegistryKey> parent);

  private:
    std::shared_ptr<RegistryKey> child(std::string_view name) const;
    std::shared_ptr<RegistryKey> child_or_create(std::string_view name);
    void mark_deleted();
    void put_value_locked(std::string_view name, RegistryValue value);
    void copy_into(RegistryKey& target) const;

    const std::string name_;
    const std::weak_ptr<RegistryKey> parent_;

    mutable std::mutex lock_;
    bool deleted_ = false;
    std::vector<std::shared_ptr<RegistryKey>> subkeys_;
    std::unordered_map<std::string, std::size_t> subkey_index_; // folded name -> place
    std::vector<NamedRegistryValue> values_;
    std::unordered_map<std::string, std::size_t> value_index_; // folded name -> place
    QueryHook query_hook_;
    WriteHook write_hook_;
};

// Status of an operation on a key that has been deleted while a handle to it
// was open (the platform's STATUS_KEY_DELETED).
inline constexpr NTSTATUS kStatusKeyDeleted = static_cast<NTSTATUS>(0xC000017CL);

} // namespace hk
