// ZwQueryValueKey: the three value records and the platform's rules for
// buffers that are too short.
#include "platform/kernel/registry/registry_calls_internal.h"

#include "platform/kernel/registry/registry_tree_unicode.h"

#include <cstddef>
#include <cstring>

using namespace hk;
using namespace hk::regcalls;

namespace {

struct Record {
    std::vector<std::uint8_t> bytes; // the whole record
    std::size_t fixed = 0;           // size of its fixed part
};

void put_ulong(std::vector<std::uint8_t>& bytes, std::size_t offset, ULONG value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

void put_bytes(std::vector<std::uint8_t>& bytes, std::size_t offset,
               const std::vector<std::uint8_t>& data) {
    if (!data.empty())
        std::memcpy(bytes.data() + offset, data.data(), data.size());
}

std::size_t round_up_4(std::size_t n) {
    return (n + 3) & ~std::size_t(3);
}

Record basic_record(const std::vector<std::uint8_t>& name, const RegistryValue& value) {
    Record r;
    r.fixed = offsetof(KEY_VALUE_BASIC_INFORMATION, Name);
    r.bytes.resize(r.fixed + name.size());
    put_ulong(r.bytes, offsetof(KEY_VALUE_BASIC_INFORMATION, TitleIndex), 0);
    put_ulong(r.bytes, offsetof(KEY_VALUE_BASIC_INFORMATION, Type), value.type);
    put_ulong(r.bytes, offsetof(KEY_VALUE_BASIC_INFORMATION, NameLength), ULONG(name.size()));
    put_bytes(r.bytes, r.fixed, name);
    return r;
}

// The data follows the name, aligned to 4 bytes, at DataOffset.
Record full_record(const std::vector<std::uint8_t>& name, const RegistryValue& value) {
    Record r;
    r.fixed = offsetof(KEY_VALUE_FULL_INFORMATION, Name);
    const std::size_t data_offset = round_up_4(r.fixed + name.size());
    r.bytes.resize(data_offset + value.data.size());
    put_ulong(r.bytes, offsetof(KEY_VALUE_FULL_INFORMATION, TitleIndex), 0);
    put_ulong(r.bytes, offsetof(KEY_VALUE_FULL_INFORMATION, Type), value.type);
    put_ulong(r.bytes, offsetof(KEY_VALUE_FULL_INFORMATION, DataOffset), ULONG(data_offset));
    put_ulong(r.bytes, offsetof(KEY_VALUE_FULL_INFORMATION, DataLength), ULONG(value.data.size()));
    put_ulong(r.bytes, offsetof(KEY_VALUE_FULL_INFORMATION, NameLength), ULONG(name.size()));
    put_bytes(r.bytes, r.fixed, name);
    put_bytes(r.bytes, data_offset, value.data);
    return r;
}

Record partial_record(const RegistryValue& value) {
    Record r;
    r.fixed = offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data);
    r.bytes.resize(r.fixed + value.data.size());
    put_ulong(r.bytes, offsetof(KEY_VALUE_PARTIAL_INFORMATION, TitleIndex), 0);
    put_ulong(r.bytes, offsetof(KEY_VALUE_PARTIAL_INFORMATION, Type), value.type);
    put_ulong(r.bytes, offsetof(KEY_VALUE_PARTIAL_INFORMATION, DataLength),
              ULONG(value.data.size()));
    put_bytes(r.bytes, r.fixed, value.data);
    return r;
}

bool known_class(KEY_VALUE_INFORMATION_CLASS c) {
    return c == KeyValueBasicInformation || c == KeyValueFullInformation ||
           c == KeyValuePartialInformation;
}

Record build_record(KEY_VALUE_INFORMATION_CLASS c, const NamedRegistryValue& found) {
    const auto name = regtext::utf16_to_le_bytes(*regtext::utf8_to_utf16(found.name));
    switch (c) {
    case KeyValueBasicInformation:
        return basic_record(name, found.value);
    case KeyValueFullInformation:
        return full_record(name, found.value);
    default:
        return partial_record(found.value);
    }
}

// A buffer short of the fixed part gets nothing; one that holds the fixed
// part gets as much of the record as fits.
NTSTATUS deliver(const Record& record, PVOID buffer, ULONG length, PULONG result_length) {
    *result_length = ULONG(record.bytes.size());
    if (length < record.fixed)
        return STATUS_BUFFER_TOO_SMALL;
    const std::size_t copied = std::min<std::size_t>(length, record.bytes.size());
    std::memcpy(buffer, record.bytes.data(), copied);
    return copied < record.bytes.size() ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}

NTSTATUS query_value(HANDLE KeyHandle, PUNICODE_STRING ValueName,
                     KEY_VALUE_INFORMATION_CLASS InformationClass, PVOID Information, ULONG Length,
                     PULONG ResultLength, RegistryCall& call) {
    std::shared_ptr<RegistryKey> key;
    NTSTATUS status = reference_key(KeyHandle, key);
    if (!NT_SUCCESS(status))
        return status;
    call.key = key->path();
    if (!ValueName || !ResultLength || (!Information && Length > 0))
        return STATUS_INVALID_PARAMETER;
    status = read_name(ValueName, call.name);
    if (!NT_SUCCESS(status))
        return status;
    if (!known_class(InformationClass))
        return STATUS_INVALID_PARAMETER;
    const auto found = key->query_value(call.name);
    if (!found)
        return STATUS_OBJECT_NAME_NOT_FOUND;
    return deliver(build_record(InformationClass, *found), Information, Length, ResultLength);
}

} // namespace

extern "C" NTSTATUS NTAPI ZwQueryValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName,
                                          KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass,
                                          PVOID KeyValueInformation, ULONG Length,
                                          PULONG ResultLength) {
    require_pageable_irql("ZwQueryValueKey");
    RegistryCall call{
        .call = "ZwQueryValueKey", .kind = ULONG(KeyValueInformationClass), .length = Length};
    call.status = query_value(KeyHandle, ValueName, KeyValueInformationClass, KeyValueInformation,
                              Length, ResultLength, call);
    return log_call(std::move(call));
}
