// Opening keys: IoOpenDeviceRegistryKey for a device's driver key, ZwOpenKey
// relative to it, handles and their statuses.
#include "tests/kernel_registry/registry_calls_fixture.h"

namespace {

using regtest::RegistryCallsTest;
using regtest::UnicodeName;

TEST_F(RegistryCallsTest, OpensDriverDataTheWayTheDriversDo) {
    const auto handles = hk::open_handle_count();
    HANDLE driver = open_driver_key();
    ASSERT_NE(driver, nullptr);
    const auto driver_info = hk::key_handle_info(driver);
    ASSERT_TRUE(driver_info.has_value());
    EXPECT_EQ(driver_info->key, driver_key_);
    EXPECT_EQ(driver_info->access, ACCESS_MASK(STANDARD_RIGHTS_ALL));

    HANDLE data = nullptr;
    ASSERT_EQ(open_relative(driver, u"DriverData", &data), STATUS_SUCCESS);
    const auto info = hk::key_handle_info(data);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->key, driver_data_);
    EXPECT_EQ(info->access, ACCESS_MASK(KEY_READ));
    EXPECT_EQ(info->attributes, ULONG(OBJ_INHERIT));
    EXPECT_EQ(hk::open_handle_count(), handles + 2);

    EXPECT_EQ(ZwClose(driver), STATUS_SUCCESS);
    EXPECT_EQ(ZwClose(data), STATUS_SUCCESS);
    EXPECT_EQ(hk::open_handle_count(), handles);
    EXPECT_EQ(ZwClose(data), STATUS_INVALID_HANDLE) << "closed already";
    EXPECT_FALSE(hk::key_handle_info(data).has_value());
}

TEST_F(RegistryCallsTest, AMissingSubkeyIsObjectNameNotFound) {
    driver_key_->delete_subkey("DriverData");
    HANDLE driver = open_driver_key();
    const auto handles = hk::open_handle_count();
    HANDLE data = reinterpret_cast<HANDLE>(0x1234);
    EXPECT_EQ(open_relative(driver, u"DriverData", &data), STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(data, reinterpret_cast<HANDLE>(0x1234)) << "no handle is returned";
    EXPECT_EQ(hk::open_handle_count(), handles);
    ZwClose(driver);
}

TEST_F(RegistryCallsTest, NamesMatchWithoutCaseAndMaySpanLevels) {
    driver_data_->create_subkey("Sub");
    HANDLE driver = open_driver_key();
    HANDLE a = nullptr, b = nullptr, again = nullptr;
    EXPECT_EQ(open_relative(driver, u"driverDATA", &a), STATUS_SUCCESS);
    EXPECT_EQ(open_relative(driver, u"DriverData\\sub", &b), STATUS_SUCCESS);
    EXPECT_EQ(hk::key_handle_info(b)->key, driver_data_->open_subkey("Sub"));
    EXPECT_EQ(open_relative(driver, u"", &again), STATUS_SUCCESS);
    EXPECT_EQ(hk::key_handle_info(again)->key, driver_key_) << "an empty name opens the root again";
    for (HANDLE h : {driver, a, b, again})
        ZwClose(h);
}

class Dummy final : public hk::KernelObject {
  public:
    const char* kind() const override { return "Event"; }
};

struct OpenCase {
    const char* label;
    std::u16string name;
    enum Root { DriverKey, NoRoot, ClosedHandle, NotAKey } root;
    ULONG length_delta; // added to OBJECT_ATTRIBUTES.Length
    NTSTATUS status;
};

class OpenKeyChecks : public RegistryCallsTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenKeyChecks, RefuseWithThePlatformsStatus) {
    const auto& c = GetParam();
    HANDLE driver = open_driver_key();
    HANDLE closed = open_driver_key();
    HANDLE other = hk::insert_handle(std::make_shared<Dummy>());
    ZwClose(closed); // after the insertion, so no handle reuses its number
    HANDLE root = c.root == OpenCase::DriverKey      ? driver
                  : c.root == OpenCase::ClosedHandle ? closed
                  : c.root == OpenCase::NotAKey      ? other
                                                     : nullptr;
    const auto handles = hk::open_handle_count();

    UnicodeName name(c.name);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, name.get(), OBJ_INHERIT, root, NULL);
    attributes.Length += c.length_delta;
    HANDLE out = nullptr;
    EXPECT_EQ(ZwOpenKey(&out, KEY_READ, &attributes), c.status);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(hk::open_handle_count(), handles);
    ZwClose(driver);
    ZwClose(other);
}

INSTANTIATE_TEST_SUITE_P(
    Registry, OpenKeyChecks,
    ::testing::Values(
        OpenCase{"wrong_length", u"DriverData", OpenCase::DriverKey, 4, STATUS_INVALID_PARAMETER},
        OpenCase{"no_root", u"DriverData", OpenCase::NoRoot, 0, STATUS_OBJECT_NAME_NOT_FOUND},
        OpenCase{"closed_root", u"DriverData", OpenCase::ClosedHandle, 0, STATUS_INVALID_HANDLE},
        OpenCase{"root_not_a_key", u"DriverData", OpenCase::NotAKey, 0,
                 hk::kStatusObjectTypeMismatch},
        OpenCase{"absolute_name", u"\\DriverData", OpenCase::DriverKey, 0,
                 hk::kStatusObjectPathSyntaxBad},
        OpenCase{"empty_level", u"DriverData\\\\Sub", OpenCase::DriverKey, 0,
                 STATUS_OBJECT_NAME_INVALID},
        OpenCase{"lone_surrogate", std::u16string(1, char16_t(0xD800)), OpenCase::DriverKey, 0,
                 STATUS_OBJECT_NAME_INVALID},
        OpenCase{"missing_level", u"DriverData\\Nope", OpenCase::DriverKey, 0,
                 STATUS_OBJECT_NAME_NOT_FOUND}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RegistryCallsTest, NullArgumentsAreInvalidParameters) {
    HANDLE driver = open_driver_key();
    UnicodeName name(u"DriverData");
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, name.get(), OBJ_INHERIT, driver, NULL);
    HANDLE out = nullptr;
    EXPECT_EQ(ZwOpenKey(nullptr, KEY_READ, &attributes), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(ZwOpenKey(&out, KEY_READ, nullptr), STATUS_INVALID_PARAMETER);
    (*name).Length = 3; // half a character
    EXPECT_EQ(ZwOpenKey(&out, KEY_READ, &attributes), STATUS_INVALID_PARAMETER);
    ZwClose(driver);
}

struct DeviceKeyCase {
    const char* label;
    bool bound;
    ULONG key_type;
    NTSTATUS status;
};

class DeviceKeys : public RegistryCallsTest, public ::testing::WithParamInterface<DeviceKeyCase> {};

TEST_P(DeviceKeys, OnlyABoundDriverKeyOpens) {
    const auto& c = GetParam();
    if (!c.bound)
        hk::unbind_driver_key(&pdo_);
    const auto handles = hk::open_handle_count();
    HANDLE key = nullptr;
    EXPECT_EQ(IoOpenDeviceRegistryKey(&pdo_, c.key_type, STANDARD_RIGHTS_ALL, &key), c.status);
    if (NT_SUCCESS(c.status)) {
        EXPECT_EQ(hk::key_handle_info(key)->key, driver_key_);
        ZwClose(key);
    } else {
        EXPECT_EQ(key, nullptr);
        EXPECT_EQ(hk::open_handle_count(), handles);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Registry, DeviceKeys,
    ::testing::Values(
        DeviceKeyCase{"driver_key", true, PLUGPLAY_REGKEY_DRIVER, STATUS_SUCCESS},
        DeviceKeyCase{"device_without_key", false, PLUGPLAY_REGKEY_DRIVER,
                      STATUS_INVALID_PARAMETER},
        DeviceKeyCase{"device_key", true, PLUGPLAY_REGKEY_DEVICE, STATUS_NOT_SUPPORTED},
        DeviceKeyCase{"profile_key", true,
                      PLUGPLAY_REGKEY_DRIVER | PLUGPLAY_REGKEY_CURRENT_HWPROFILE,
                      STATUS_NOT_SUPPORTED},
        DeviceKeyCase{"no_type", true, 0, STATUS_INVALID_PARAMETER},
        DeviceKeyCase{"both_types", true, PLUGPLAY_REGKEY_DRIVER | PLUGPLAY_REGKEY_DEVICE,
                      STATUS_INVALID_PARAMETER}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RegistryCallsTest, RebindingGivesTheDeviceItsNewKey) {
    auto other = hk::RegistryKey::create_root("0001");
    hk::bind_driver_key(&pdo_, other);
    EXPECT_EQ(hk::driver_key_of(&pdo_), other);
    HANDLE key = open_driver_key();
    EXPECT_EQ(hk::key_handle_info(key)->key, other);
    ZwClose(key);
    hk::bind_driver_key(&pdo_, nullptr);
    EXPECT_EQ(hk::driver_key_of(&pdo_), nullptr);
}

TEST_F(RegistryCallsTest, AKeyDeletedBehindAnOpenHandleAnswersKeyDeleted) {
    HANDLE data = open_driver_data();
    driver_key_->delete_subkey("DriverData");
    EXPECT_EQ(query(data, u"TunerType", KeyValueFullInformation, 64).status, hk::kStatusKeyDeleted);
    EXPECT_EQ(set(data, u"TunerInput", REG_DWORD, {1, 0, 0, 0}), hk::kStatusKeyDeleted);
    HANDLE sub = nullptr;
    EXPECT_EQ(open_relative(data, u"", &sub), hk::kStatusKeyDeleted);
    EXPECT_EQ(ZwClose(data), STATUS_SUCCESS);
}

TEST_F(RegistryCallsTest, ResetForgetsBindingsAndCalls) {
    HANDLE key = open_driver_key();
    ZwClose(key);
    EXPECT_FALSE(hk::registry_calls().empty());
    hk::reset();
    EXPECT_TRUE(hk::registry_calls().empty());
    EXPECT_EQ(hk::driver_key_of(&pdo_), nullptr);
    HANDLE none = nullptr;
    EXPECT_EQ(IoOpenDeviceRegistryKey(&pdo_, PLUGPLAY_REGKEY_DRIVER, STANDARD_RIGHTS_ALL, &none),
              STATUS_INVALID_PARAMETER);
}

} // namespace
