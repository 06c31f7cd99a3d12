// A device with a driver key holding "DriverData", and the registry calls
// made the way both drivers make them.
#pragma once

#include "tests/kernel_registry/registry_test_support.h"

#include "platform/kernel/registry/device_registry.h"
#include "platform/kernel/registry/registry_calls.h"

#include <string>
#include <vector>

namespace regtest {

struct QueryAnswer {
    NTSTATUS status = STATUS_SUCCESS;
    ULONG result_length = 0;
    std::vector<std::uint8_t> buffer; // the caller's buffer afterwards
};

inline constexpr std::uint8_t kUntouched = 0xCC;

class RegistryCallsTest : public KernelTest {
  protected:
    RegistryCallsTest() {
        driver_key_ = hk::RegistryKey::create_root("0000");
        driver_data_ = driver_key_->create_subkey("DriverData");
        hk::bind_driver_key(&pdo_, driver_key_);
    }

    HANDLE open_driver_key() {
        HANDLE key = nullptr;
        EXPECT_EQ(IoOpenDeviceRegistryKey(&pdo_, PLUGPLAY_REGKEY_DRIVER, STANDARD_RIGHTS_ALL, &key),
                  STATUS_SUCCESS);
        return key;
    }

    NTSTATUS open_relative(HANDLE root, const std::u16string& name, HANDLE* out) {
        UnicodeName counted(name);
        OBJECT_ATTRIBUTES attributes;
        InitializeObjectAttributes(&attributes, counted.get(), OBJ_INHERIT, root, NULL);
        return ZwOpenKey(out, KEY_READ, &attributes);
    }

    // OpenDriverKey's two steps: the driver key, then "DriverData" below it.
    HANDLE open_driver_data() {
        HANDLE driver = open_driver_key();
        HANDLE data = nullptr;
        EXPECT_EQ(open_relative(driver, u"DriverData", &data), STATUS_SUCCESS);
        EXPECT_EQ(ZwClose(driver), STATUS_SUCCESS);
        return data;
    }

    QueryAnswer query(HANDLE key, const std::u16string& name, KEY_VALUE_INFORMATION_CLASS kind,
                      ULONG length) {
        UnicodeName counted(name);
        QueryAnswer answer;
        answer.buffer.assign(length, kUntouched);
        answer.result_length = 0xDEADBEEF;
        answer.status =
            ZwQueryValueKey(key, counted.get(), kind, length ? answer.buffer.data() : nullptr,
                            length, &answer.result_length);
        return answer;
    }

    NTSTATUS set(HANDLE key, const std::u16string& name, ULONG type,
                 std::vector<std::uint8_t> data) {
        UnicodeName counted(name);
        return ZwSetValueKey(key, counted.get(), 0, type, data.empty() ? nullptr : data.data(),
                             static_cast<ULONG>(data.size()));
    }

    DEVICE_OBJECT pdo_{};
    std::shared_ptr<hk::RegistryKey> driver_key_;
    std::shared_ptr<hk::RegistryKey> driver_data_;
};

} // namespace regtest
