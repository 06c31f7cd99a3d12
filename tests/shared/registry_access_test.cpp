// Registry access against the host kernel's registry: opening "DriverData",
// value names with and without an index, reads into a caller's buffer and
// writes.
#include "tests/shared/bus_test_fixture.h"

#include "platform/kernel/registry/device_registry.h"
#include "platform/kernel/io/io_manager.h"
#include "platform/kernel/pool/pool.h"
#include "platform/kernel/registry/registry_calls.h"
#include "shared/registry_access.h"

#include <array>
#include <string>

namespace {

std::string narrow(const UNICODE_STRING& name) {
    std::string out;
    for (USHORT i = 0; i < name.Length / sizeof(WCHAR); ++i)
        out.push_back(static_cast<char>(name.Buffer[i]));
    return out;
}

class RegistryAccessTest : public BusTest {
  protected:
    void SetUp() override {
        BusTest::SetUp();
        driver_ = hk::create_driver_object("regtest");
        pdo_ = hk::create_device_object(driver_, 0, 1, "regtest-pdo");
        driver_key_ = hk::RegistryKey::create_root("0000");
    }
    void TearDown() override {
        hk::unbind_driver_key(pdo_);
        hk::delete_device_object(pdo_);
        hk::delete_driver_object(driver_);
        BusTest::TearDown();
    }

    std::shared_ptr<hk::RegistryKey> with_driver_data() {
        hk::bind_driver_key(pdo_, driver_key_);
        return driver_key_->create_subkey("DriverData");
    }

    // Opens DriverData, reads `value` into a 10-byte buffer pre-filled with
    // 0xEE, closes everything; returns the status.
    NTSTATUS read_value(const char* value, std::array<UCHAR, 10>& buffer) {
        buffer.fill(0xEE);
        HANDLE key = OpenDriverKey(pdo_);
        EXPECT_NE(key, nullptr);
        UNICODE_STRING name;
        EXPECT_EQ(PrepareKeyName(&name, value, -1), STATUS_SUCCESS);
        NTSTATUS status = GetRegistryValue(key, &name, buffer.data(), 10);
        RtlFreeUnicodeString(&name);
        ZwClose(key);
        return status;
    }

    PDRIVER_OBJECT driver_ = nullptr;
    PDEVICE_OBJECT pdo_ = nullptr;
    std::shared_ptr<hk::RegistryKey> driver_key_;
};

} // namespace

TEST_F(RegistryAccessTest, OpensDriverDataForReadingAndClosesTheDriverKey) {
    with_driver_data();
    std::size_t handles_before = hk::open_handle_count();
    HANDLE key = OpenDriverKey(pdo_);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(hk::open_handle_count(), handles_before + 1) << "only the subkey stays open";

    auto info = hk::key_handle_info(key);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->key->name(), "DriverData");
    EXPECT_EQ(info->access, static_cast<ACCESS_MASK>(KEY_READ));
    EXPECT_EQ(info->attributes, static_cast<ULONG>(OBJ_INHERIT));

    auto calls = hk::registry_calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].call, "IoOpenDeviceRegistryKey");
    EXPECT_EQ(calls[0].kind, static_cast<ULONG>(PLUGPLAY_REGKEY_DRIVER));
    EXPECT_EQ(calls[0].access, static_cast<ACCESS_MASK>(STANDARD_RIGHTS_ALL));
    EXPECT_EQ(calls[1].call, "ZwOpenKey");
    EXPECT_EQ(calls[1].name, "DriverData");

    EXPECT_EQ(ZwClose(key), STATUS_SUCCESS);
    EXPECT_EQ(hk::open_handle_count(), handles_before);
    EXPECT_EQ(hk::debug_text(), "");
}

TEST_F(RegistryAccessTest, AMissingSubkeyIsReportedAndGivesNoHandle) {
    hk::bind_driver_key(pdo_, driver_key_);
    std::size_t handles_before = hk::open_handle_count();
    EXPECT_EQ(OpenDriverKey(pdo_), nullptr);
    EXPECT_EQ(hk::debug_text(), "OpenDriverKey(): STATUS_OBJECT_NAME_NOT_FOUND\n");
    EXPECT_EQ(hk::open_handle_count(), handles_before) << "the driver key was closed";
}

TEST_F(RegistryAccessTest, ADeviceWithoutDriverKeyGivesNoHandleSilently) {
    EXPECT_EQ(OpenDriverKey(pdo_), nullptr);
    EXPECT_EQ(hk::debug_text(), "");
}

TEST_F(RegistryAccessTest, ADwordFillsFourBytesAndLeavesTheRestOfTheBuffer) {
    with_driver_data()->set_dword("TunerBrand", 0x04030201);
    std::array<UCHAR, 10> buffer;
    EXPECT_EQ(read_value("TunerBrand", buffer), STATUS_SUCCESS);
    EXPECT_EQ(buffer,
              (std::array<UCHAR, 10>{0x01, 0x02, 0x03, 0x04, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST_F(RegistryAccessTest, DataOfAnyTypeThatFitsIsCopied) {
    with_driver_data()->set_value("Blob",
                                  hk::RegistryValue::binary({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    std::array<UCHAR, 10> buffer;
    EXPECT_EQ(read_value("Blob", buffer), STATUS_SUCCESS);
    EXPECT_EQ(buffer, (std::array<UCHAR, 10>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(RegistryAccessTest, DataLongerThanTheBufferFailsAndCopiesNothing) {
    auto data = with_driver_data();
    // Six characters and the terminator: 14 bytes of UTF-16.
    data->set_string("TunerType", "NTSC-M");
    data->set_value("Eleven", hk::RegistryValue::binary(std::vector<std::uint8_t>(11, 0x42)));
    std::array<UCHAR, 10> buffer;
    EXPECT_FALSE(NT_SUCCESS(read_value("TunerType", buffer)));
    EXPECT_EQ(buffer,
              (std::array<UCHAR, 10>{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_FALSE(NT_SUCCESS(read_value("Eleven", buffer)));
    EXPECT_EQ(buffer[0], 0xEE);
}

struct ShortBufferCase {
    const char* name;
    std::size_t bytes; // of a binary value read into 10 bytes
    NTSTATUS status;
};

class ShortBufferTest : public RegistryAccessTest,
                        public ::testing::WithParamInterface<ShortBufferCase> {};

// The scratch record has room for the name and for the caller's buffer: data
// a little longer still comes back whole and is refused by its length; data
// far longer does not fit the record and the query's own status stands.
TEST_P(ShortBufferTest, ADataLengthBeyondTheBufferIsRefusedByItsStatus) {
    const ShortBufferCase& c = GetParam();
    with_driver_data()->set_value(c.name,
                                  hk::RegistryValue::binary(std::vector<std::uint8_t>(c.bytes, 7)));
    std::array<UCHAR, 10> buffer;
    EXPECT_EQ(read_value(c.name, buffer), c.status);
    EXPECT_EQ(buffer,
              (std::array<UCHAR, 10>{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

INSTANTIATE_TEST_SUITE_P(Lengths, ShortBufferTest,
                         ::testing::Values(ShortBufferCase{"Eleven", 11, STATUS_BUFFER_TOO_SMALL},
                                           ShortBufferCase{"Long", 64, STATUS_BUFFER_OVERFLOW}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegistryAccessTest, AMissingValueFailsAndLeavesTheBuffer) {
    with_driver_data();
    std::array<UCHAR, 10> buffer;
    EXPECT_EQ(read_value("TunerMode", buffer), STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(buffer[0], 0xEE);
}

TEST_F(RegistryAccessTest, TheScratchBufferIsPagedPoolTaggedWdmAndGivenBack) {
    with_driver_data()->set_dword("TunerInput", 1);
    hk::AllocationFault fault;
    fault.tag = NT_MAKE_TAG('W', 'd', 'm', ' ');
    hk::inject_allocation_fault(fault);
    std::array<UCHAR, 10> buffer;
    EXPECT_EQ(read_value("TunerInput", buffer), STATUS_INSUFFICIENT_RESOURCES);
    ASSERT_EQ(hk::injected_allocation_failures().size(), 1u);
    EXPECT_EQ(hk::injected_allocation_failures()[0].type, PagedPool);

    hk::clear_allocation_faults();
    std::size_t live = hk::pool_counters().live_blocks;
    EXPECT_EQ(read_value("TunerInput", buffer), STATUS_SUCCESS);
    EXPECT_EQ(hk::pool_counters().live_blocks, live);
}

TEST_F(RegistryAccessTest, SetRegistryValueWritesThroughTheReadHandle) {
    auto data = with_driver_data();
    HANDLE key = OpenDriverKey(pdo_);
    ASSERT_NE(key, nullptr);
    UNICODE_STRING name;
    ASSERT_EQ(PrepareKeyName(&name, "TunerInput", -1), STATUS_SUCCESS);
    ULONG input = 1;
    EXPECT_EQ(SetRegistryValue(key, &name, REG_DWORD, &input, sizeof(input)), STATUS_SUCCESS);
    RtlFreeUnicodeString(&name);
    ZwClose(key);
    EXPECT_EQ(data->get_dword("TunerInput"), 1u);
    EXPECT_EQ(data->get_value("TunerInput")->type, static_cast<ULONG>(REG_DWORD));
}

namespace {

struct NameCase {
    std::string name;
    LONG index;
    std::string expected;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name.substr(0, 12) << "/" << c.index;
}

} // namespace

class PrepareKeyNameTest : public BusTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(PrepareKeyNameTest, FormatsTheNameWithItsIndex) {
    const NameCase& c = GetParam();
    UNICODE_STRING name;
    ASSERT_EQ(PrepareKeyName(&name, c.name.c_str(), c.index), STATUS_SUCCESS);
    EXPECT_EQ(narrow(name), c.expected);
    RtlFreeUnicodeString(&name);
    EXPECT_EQ(hk::debug_text(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Names, PrepareKeyNameTest,
    ::testing::Values(NameCase{"TunerType", -1, "TunerType"}, NameCase{"Input", 12, "Input12"},
                      NameCase{"Input", 0, "Input0"}, NameCase{"Input", -7, "Input-7"},
                      NameCase{"N", -2147483647 - 1, "N-2147483648"},
                      NameCase{std::string(77, 'a'), 12, std::string(77, 'a') + "12"},
                      NameCase{std::string(200, 'b'), -1, std::string(200, 'b')}));

TEST_F(BusTest, PrepareKeyNameRefusesANameThatDoesNotFitEightyBytes) {
    UNICODE_STRING name;
    std::string long_name(78, 'a');
    EXPECT_FALSE(NT_SUCCESS(PrepareKeyName(&name, long_name.c_str(), 12)));
    EXPECT_EQ(name.Buffer, nullptr);
    EXPECT_EQ(name.Length, 0);
    EXPECT_EQ(hk::debug_text(), "PrepareKeyName failed");
}

TEST_F(BusTest, PrepareKeyNameReportsAFailedConversion) {
    hk::fail_nth_allocation(1);
    UNICODE_STRING name;
    NTSTATUS status = PrepareKeyName(&name, "TunerType", -1);
    EXPECT_FALSE(NT_SUCCESS(status));
    EXPECT_EQ(name.Buffer, nullptr);
    EXPECT_EQ(hk::debug_text(), "PrepareKeyName failed");
}

// The registry routines page, so they must not be reached at DISPATCH_LEVEL;
// the check names the routine before the registry call could fault.
using BusDeathTest = BusTest;

TEST_F(BusDeathTest, RegistryRoutinesReachedAtDispatchLevelStopTheRunNamingThemselves) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            KIRQL old;
            KeRaiseIrql(DISPATCH_LEVEL, &old);
            UNICODE_STRING name;
            PrepareKeyName(&name, "TunerType", -1);
        },
        "BUG CHECK: PAGED_CODE on thread '[^']*': PrepareKeyName reached at DISPATCH_LEVEL");
}

TEST_F(BusTest, RegistryRoutinesRunAtApcLevel) {
    KIRQL old;
    KeRaiseIrql(APC_LEVEL, &old);
    UNICODE_STRING name;
    EXPECT_TRUE(NT_SUCCESS(PrepareKeyName(&name, "TunerType", -1)));
    RtlFreeUnicodeString(&name);
    KeLowerIrql(old);
}
