// AddReg lines: "root, subkey, value name, flags, data..." turned into
// registry operations on a device's driver key (root HKR), all checked before
// any is carried out.
#pragma once

#include "platform/kernel/registry/registry_tree.h"
#include "platform/win32/inf_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win32host {

// The flags of an AddReg line, as INF files write them.
inline constexpr std::uint32_t FLG_ADDREG_BINVALUETYPE = 0x00000001;
inline constexpr std::uint32_t FLG_ADDREG_NOCLOBBER = 0x00000002;
inline constexpr std::uint32_t FLG_ADDREG_DELVAL = 0x00000004;
inline constexpr std::uint32_t FLG_ADDREG_APPEND = 0x00000008;
inline constexpr std::uint32_t FLG_ADDREG_KEYONLY = 0x00000010;
inline constexpr std::uint32_t FLG_ADDREG_OVERWRITEONLY = 0x00000020;
inline constexpr std::uint32_t FLG_ADDREG_64BITKEY = 0x00001000;
inline constexpr std::uint32_t FLG_ADDREG_KEYONLY_COMMON = 0x00002000;
inline constexpr std::uint32_t FLG_ADDREG_32BITKEY = 0x00004000;
inline constexpr std::uint32_t FLG_ADDREG_TYPE_MASK = 0xFFFF0000 | FLG_ADDREG_BINVALUETYPE;
inline constexpr std::uint32_t FLG_ADDREG_TYPE_SZ = 0x00000000;
inline constexpr std::uint32_t FLG_ADDREG_TYPE_MULTI_SZ = 0x00010000;
inline constexpr std::uint32_t FLG_ADDREG_TYPE_EXPAND_SZ = 0x00020000;
inline constexpr std::uint32_t FLG_ADDREG_TYPE_BINARY = 0x00000001;
inline constexpr std::uint32_t FLG_ADDREG_TYPE_DWORD = 0x00010001;
inline constexpr std::uint32_t FLG_ADDREG_TYPE_NONE = 0x00020001;

struct AddRegOperation {
    enum class Kind { CreateKey, SetValue, DeleteValue, DeleteKey };
    Kind kind = Kind::SetValue;
    std::size_t line = 0;
    std::string subkey;     // below the driver key; "" is the key itself
    std::string value_name; // "" is the default value
    hk::RegistryValue value;
    bool no_clobber = false;     // keep a value that exists
    bool overwrite_only = false; // only replace a value that exists
    bool append = false;         // add strings to an existing multi-string
};

// Checks one AddReg line and turns it into an operation.
Outcome<AddRegOperation, InfError> parse_addreg_line(const InfLine& line);

// Carries out the operations in order on the driver key.
void apply_addreg(hk::RegistryKey& driver_key, const std::vector<AddRegOperation>& operations);

// An INF number: decimal, or hexadecimal with 0x; false when it is not one or
// does not fit 32 bits.
bool parse_inf_number(std::string_view text, std::uint32_t& value);

} // namespace win32host
