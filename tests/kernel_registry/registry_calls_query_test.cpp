// ZwQueryValueKey and ZwSetValueKey as the drivers use them: the full record
// with DataOffset, the buffer-size statuses, writes through a read handle.
#include "tests/kernel_registry/registry_calls_fixture.h"

#include <cstddef>

namespace {

using hk::RegistryValue;
using regtest::kUntouched;
using regtest::read_ulong;
using regtest::RegistryCallsTest;
using Bytes = std::vector<std::uint8_t>;

constexpr ULONG kFullFixed = offsetof(KEY_VALUE_FULL_INFORMATION, Name); // 20

TEST_F(RegistryCallsTest, TheFullRecordPutsTheDataAtDataOffset) {
    driver_data_->set_dword("TunerType", 5);
    HANDLE data = open_driver_data();
    // Asked in another case: the record carries the stored spelling.
    const auto answer = query(data, u"TUNERTYPE", KeyValueFullInformation, 64);
    ASSERT_EQ(answer.status, STATUS_SUCCESS);
    const ULONG name_bytes = 18;  // "TunerType" in UTF-16
    const ULONG data_offset = 40; // 20 + 18, rounded up to 4
    EXPECT_EQ(answer.result_length, data_offset + 4);
    const auto& b = answer.buffer;
    EXPECT_EQ(read_ulong(b, offsetof(KEY_VALUE_FULL_INFORMATION, TitleIndex)), 0u);
    EXPECT_EQ(read_ulong(b, offsetof(KEY_VALUE_FULL_INFORMATION, Type)), ULONG(REG_DWORD));
    EXPECT_EQ(read_ulong(b, offsetof(KEY_VALUE_FULL_INFORMATION, DataOffset)), data_offset);
    EXPECT_EQ(read_ulong(b, offsetof(KEY_VALUE_FULL_INFORMATION, DataLength)), 4u);
    EXPECT_EQ(read_ulong(b, offsetof(KEY_VALUE_FULL_INFORMATION, NameLength)), name_bytes);
    EXPECT_EQ(Bytes(b.begin() + kFullFixed, b.begin() + kFullFixed + name_bytes),
              regtest::utf16le(u"TunerType"));
    EXPECT_EQ(Bytes(b.begin() + data_offset, b.begin() + data_offset + 4), (Bytes{5, 0, 0, 0}));
    EXPECT_EQ(b[data_offset + 4], kUntouched) << "nothing is written past the record";
    ZwClose(data);
}

TEST_F(RegistryCallsTest, BasicAndPartialRecordsFollowThePlatformsLayouts) {
    driver_data_->set_value("Ab", RegistryValue::binary({7, 8, 9}));
    HANDLE data = open_driver_data();
    const auto basic = query(data, u"ab", KeyValueBasicInformation, 32);
    ASSERT_EQ(basic.status, STATUS_SUCCESS);
    EXPECT_EQ(basic.result_length, 12u + 4u);
    EXPECT_EQ(read_ulong(basic.buffer, 4), ULONG(REG_BINARY));
    EXPECT_EQ(read_ulong(basic.buffer, 8), 4u);
    EXPECT_EQ(Bytes(basic.buffer.begin() + 12, basic.buffer.begin() + 16), regtest::utf16le(u"Ab"));

    const auto partial = query(data, u"Ab", KeyValuePartialInformation, 32);
    ASSERT_EQ(partial.status, STATUS_SUCCESS);
    EXPECT_EQ(partial.result_length, 12u + 3u);
    EXPECT_EQ(read_ulong(partial.buffer, 4), ULONG(REG_BINARY));
    EXPECT_EQ(read_ulong(partial.buffer, 8), 3u);
    EXPECT_EQ(Bytes(partial.buffer.begin() + 12, partial.buffer.begin() + 15), (Bytes{7, 8, 9}));
    ZwClose(data);
}

struct ShortCase {
    const char* label;
    KEY_VALUE_INFORMATION_CLASS kind;
    ULONG length;
    NTSTATUS status;
    ULONG written; // bytes of the record that reach the buffer
};

class ShortBuffers : public RegistryCallsTest, public ::testing::WithParamInterface<ShortCase> {};

// "TunerType" = REG_DWORD 5: full record 44 bytes (fixed part 20), basic 30
// (fixed 12), partial 16 (fixed 12).
TEST_P(ShortBuffers, GiveTooSmallOrOverflowAsThePlatformDoes) {
    const auto& c = GetParam();
    driver_data_->set_dword("TunerType", 5);
    HANDLE data = open_driver_data();
    const auto full_size = query(data, u"TunerType", c.kind, 64).result_length;
    const auto answer = query(data, u"TunerType", c.kind, c.length);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.result_length, full_size) << "always the size the record needs";
    const auto whole = query(data, u"TunerType", c.kind, 64).buffer;
    for (ULONG i = 0; i < c.length; ++i) {
        if (i < c.written)
            EXPECT_EQ(answer.buffer[i], whole[i]) << "byte " << i;
        else
            EXPECT_EQ(answer.buffer[i], kUntouched) << "byte " << i;
    }
    ZwClose(data);
}

INSTANTIATE_TEST_SUITE_P(
    Registry, ShortBuffers,
    ::testing::Values(
        ShortCase{"full_no_buffer", KeyValueFullInformation, 0, STATUS_BUFFER_TOO_SMALL, 0},
        ShortCase{"full_short_of_fixed", KeyValueFullInformation, 19, STATUS_BUFFER_TOO_SMALL, 0},
        ShortCase{"full_fixed_only", KeyValueFullInformation, 20, STATUS_BUFFER_OVERFLOW, 20},
        ShortCase{"full_short_of_data", KeyValueFullInformation, 43, STATUS_BUFFER_OVERFLOW, 43},
        ShortCase{"full_exact", KeyValueFullInformation, 44, STATUS_SUCCESS, 44},
        ShortCase{"basic_short_of_fixed", KeyValueBasicInformation, 11, STATUS_BUFFER_TOO_SMALL, 0},
        ShortCase{"basic_short_of_name", KeyValueBasicInformation, 12, STATUS_BUFFER_OVERFLOW, 12},
        ShortCase{"basic_exact", KeyValueBasicInformation, 30, STATUS_SUCCESS, 30},
        ShortCase{"partial_short_of_fixed", KeyValuePartialInformation, 8, STATUS_BUFFER_TOO_SMALL,
                  0},
        ShortCase{"partial_short_of_data", KeyValuePartialInformation, 15, STATUS_BUFFER_OVERFLOW,
                  15},
        ShortCase{"partial_exact", KeyValuePartialInformation, 16, STATUS_SUCCESS, 16}),
    [](const auto& info) { return std::string(info.param.label); });

struct ScratchCase {
    const char* label;
    std::size_t data_bytes;
    NTSTATUS status;
};

class DriverScratchBuffer : public RegistryCallsTest,
                            public ::testing::WithParamInterface<ScratchCase> {};

// GetRegistryValue sizes its scratch as the name's MaximumLength + the caller's
// buffer (10) + sizeof(KEY_VALUE_FULL_INFORMATION). Data up to a few bytes over
// the caller's buffer still fits the scratch (the driver refuses it itself);
// more gives the query's own STATUS_BUFFER_OVERFLOW.
TEST_P(DriverScratchBuffer, HoldsDataThatFitsTheCallersBuffer) {
    const auto& c = GetParam();
    driver_data_->set_value("TunerType", RegistryValue::binary(Bytes(c.data_bytes, 0x11)));
    HANDLE data = open_driver_data();
    regtest::UnicodeName name(u"TunerType");
    const ULONG scratch = (*name).MaximumLength + 10 + sizeof(KEY_VALUE_FULL_INFORMATION);
    const auto answer = query(data, u"TunerType", KeyValueFullInformation, scratch);
    EXPECT_EQ(answer.status, c.status);
    if (NT_SUCCESS(answer.status)) {
        const auto offset =
            read_ulong(answer.buffer, offsetof(KEY_VALUE_FULL_INFORMATION, DataOffset));
        EXPECT_EQ(
            Bytes(answer.buffer.begin() + offset, answer.buffer.begin() + offset + c.data_bytes),
            Bytes(c.data_bytes, 0x11));
    }
    ZwClose(data);
}

INSTANTIATE_TEST_SUITE_P(Registry, DriverScratchBuffer,
                         ::testing::Values(ScratchCase{"dword", 4, STATUS_SUCCESS},
                                           ScratchCase{"ten_bytes", 10, STATUS_SUCCESS},
                                           ScratchCase{"eleven_bytes", 11, STATUS_SUCCESS},
                                           ScratchCase{"forty_bytes", 40, STATUS_BUFFER_OVERFLOW}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(RegistryCallsTest, QueryRefusalsCarryTheirStatuses) {
    driver_data_->set_dword("TunerType", 5);
    HANDLE data = open_driver_data();
    EXPECT_EQ(query(data, u"TunerMode", KeyValueFullInformation, 64).status,
              STATUS_OBJECT_NAME_NOT_FOUND);
    const auto missing = query(data, u"TunerMode", KeyValueFullInformation, 64);
    EXPECT_EQ(missing.buffer, Bytes(64, kUntouched));
    EXPECT_EQ(query(data, u"TunerType", static_cast<KEY_VALUE_INFORMATION_CLASS>(9), 64).status,
              STATUS_INVALID_PARAMETER);
    EXPECT_EQ(
        query(reinterpret_cast<HANDLE>(0x7777), u"TunerType", KeyValueFullInformation, 64).status,
        STATUS_INVALID_HANDLE);

    regtest::UnicodeName name(u"TunerType");
    Bytes buffer(64);
    EXPECT_EQ(
        ZwQueryValueKey(data, name.get(), KeyValueFullInformation, buffer.data(), 64, nullptr),
        STATUS_INVALID_PARAMETER);
    ULONG length = 0;
    EXPECT_EQ(ZwQueryValueKey(data, nullptr, KeyValueFullInformation, buffer.data(), 64, &length),
              STATUS_INVALID_PARAMETER);
    ZwClose(data);
    EXPECT_EQ(query(data, u"TunerType", KeyValueFullInformation, 64).status, STATUS_INVALID_HANDLE)
        << "a closed handle";
}

TEST_F(RegistryCallsTest, WritesThroughAReadHandleSucceedAndQueryBack) {
    HANDLE data = open_driver_data();
    ASSERT_EQ(hk::key_handle_info(data)->access, ACCESS_MASK(KEY_READ));
    ASSERT_EQ(set(data, u"TunerInput", REG_DWORD, {1, 0, 0, 0}), STATUS_SUCCESS);
    EXPECT_EQ(driver_data_->get_dword("TunerInput"), 1u);

    ASSERT_EQ(set(data, u"tunerinput", REG_BINARY, {2}), STATUS_SUCCESS);
    const auto answer = query(data, u"TunerInput", KeyValuePartialInformation, 32);
    EXPECT_EQ(read_ulong(answer.buffer, 4), ULONG(REG_BINARY)) << "the new type replaces the old";
    EXPECT_EQ(answer.buffer[12], 2);
    EXPECT_EQ(driver_data_->values().at(0).name, "TunerInput") << "spelling kept";

    ASSERT_EQ(set(data, u"Empty", REG_SZ, {}), STATUS_SUCCESS);
    EXPECT_EQ(driver_data_->get_value("Empty")->data, Bytes{});
    regtest::UnicodeName name(u"X");
    EXPECT_EQ(ZwSetValueKey(data, name.get(), 0, REG_DWORD, nullptr, 4), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(ZwSetValueKey(data, nullptr, 0, REG_DWORD, nullptr, 0), STATUS_INVALID_PARAMETER);
    ULONG v = 3;
    EXPECT_EQ(ZwSetValueKey(data, name.get(), 77, REG_DWORD, &v, 4), STATUS_SUCCESS)
        << "the title index is ignored";
    EXPECT_EQ(read_ulong(query(data, u"X", KeyValueFullInformation, 64).buffer, 0), 0u);
    ZwClose(data);
}

TEST_F(RegistryCallsTest, ValueNamesMustBeUtf16) {
    HANDLE data = open_driver_data();
    EXPECT_EQ(set(data, std::u16string(1, char16_t(0xDC00)), REG_DWORD, {1, 0, 0, 0}),
              STATUS_OBJECT_NAME_INVALID);
    EXPECT_EQ(set(data, std::u16string(16384, u'v'), REG_DWORD, {1, 0, 0, 0}),
              STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(driver_data_->values().empty());
    ZwClose(data);
}

TEST_F(RegistryCallsTest, QueryHooksReportValuesMissingRetypedOrTooLong) {
    driver_data_->set_dword("TunerType", 5);
    driver_data_->set_dword("TunerBrand", 6);
    driver_data_->set_dword("TunerMode", 1);
    driver_data_->set_query_hook(
        [](std::string_view name,
           const std::optional<RegistryValue>& stored) -> std::optional<RegistryValue> {
            if (name == "TunerType")
                return std::nullopt;
            if (name == "TunerBrand")
                return RegistryValue::string("6");
            if (name == "TunerMode")
                return RegistryValue::binary(Bytes(11, 1), REG_DWORD);
            return stored;
        });
    HANDLE data = open_driver_data();
    EXPECT_EQ(query(data, u"TunerType", KeyValueFullInformation, 64).status,
              STATUS_OBJECT_NAME_NOT_FOUND);
    const auto brand = query(data, u"TunerBrand", KeyValueFullInformation, 64);
    EXPECT_EQ(read_ulong(brand.buffer, offsetof(KEY_VALUE_FULL_INFORMATION, Type)), ULONG(REG_SZ));
    const auto mode = query(data, u"TunerMode", KeyValueFullInformation, 64);
    EXPECT_EQ(read_ulong(mode.buffer, offsetof(KEY_VALUE_FULL_INFORMATION, DataLength)), 11u);
    EXPECT_EQ(driver_data_->get_dword("TunerType"), 5u) << "the stored value is untouched";
    ZwClose(data);
}

TEST_F(RegistryCallsTest, WriteHooksRefuseWrites) {
    driver_data_->set_dword("LastVideoSource", 1);
    driver_data_->set_write_hook(
        [](std::string_view, const RegistryValue&) { return STATUS_ACCESS_DENIED; });
    HANDLE data = open_driver_data();
    EXPECT_EQ(set(data, u"LastVideoSource", REG_DWORD, {2, 0, 0, 0}), STATUS_ACCESS_DENIED);
    EXPECT_EQ(driver_data_->get_dword("LastVideoSource"), 1u);
    ZwClose(data);
}

TEST_F(RegistryCallsTest, EveryCallIsLoggedWithItsArgumentsAndStatus) {
    hk::clear_registry_calls();
    HANDLE data = open_driver_data();
    query(data, u"AudioType", KeyValueFullInformation, 10);
    set(data, u"LastVideoSource", REG_DWORD, {2, 0, 0, 0});
    ZwClose(data);

    const auto calls = hk::registry_calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].call, "IoOpenDeviceRegistryKey");
    EXPECT_EQ(calls[0].kind, ULONG(PLUGPLAY_REGKEY_DRIVER));
    EXPECT_EQ(calls[0].access, ACCESS_MASK(STANDARD_RIGHTS_ALL));
    EXPECT_EQ(calls[0].key, "0000");
    EXPECT_EQ(calls[1].call, "ZwOpenKey");
    EXPECT_EQ(calls[1].name, "DriverData");
    EXPECT_EQ(calls[1].access, ACCESS_MASK(KEY_READ));
    EXPECT_EQ(calls[1].attributes, ULONG(OBJ_INHERIT));
    EXPECT_EQ(calls[2].call, "ZwQueryValueKey");
    EXPECT_EQ(calls[2].key, "0000\\DriverData");
    EXPECT_EQ(calls[2].name, "AudioType");
    EXPECT_EQ(calls[2].kind, ULONG(KeyValueFullInformation));
    EXPECT_EQ(calls[2].length, 10u);
    EXPECT_EQ(calls[2].status, STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(calls[3].call, "ZwSetValueKey");
    EXPECT_EQ(calls[3].kind, ULONG(REG_DWORD));
    EXPECT_EQ(calls[3].length, 4u);
    for (const auto& call : calls) {
        EXPECT_EQ(call.thread, "test");
        EXPECT_EQ(call.time, hk::now());
    }
}

TEST_F(RegistryCallsTest, CallsAtApcLevelAreServed) {
    driver_data_->set_dword("TrackingTimeMilliSec", 250);
    HANDLE data = open_driver_data();
    KIRQL old;
    KeRaiseIrql(APC_LEVEL, &old);
    EXPECT_EQ(query(data, u"TrackingTimeMilliSec", KeyValueFullInformation, 64).status,
              STATUS_SUCCESS);
    KeLowerIrql(old);
    ZwClose(data);
}

using RegistryCallsDeathTest = RegistryCallsTest;

TEST_F(RegistryCallsDeathTest, CallsAtDispatchLevelAndAboveStopTheRunNamingTheLevel) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    HANDLE data = open_driver_data();
    const struct {
        KIRQL irql;
        const char* message;
    } cases[] = {
        {DISPATCH_LEVEL,
         "BUG CHECK: ZwQueryValueKey on thread 'test': registry accessed at DISPATCH_LEVEL"},
        {HIGH_LEVEL,
         "BUG CHECK: ZwQueryValueKey on thread 'test': registry accessed at HIGH_LEVEL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_DEATH(
            {
                KIRQL old;
                KeRaiseIrql(c.irql, &old);
                query(data, u"TunerType", KeyValueFullInformation, 64);
            },
            c.message);
    }
    ZwClose(data);
}

} // namespace
