#include "tests/tuner/tuner_atsc_fixture.h"

#include "card/air/air.h"
#include "platform/kernel/registry/device_registry.h"

#include <cstdio>

namespace tunertest {

void AtscTest::SetUp() {
    hk::reset();
    scope_ = std::make_unique<hk::ThreadScope>("request");
    card_ = std::make_unique<card::Card>();
    tuner_ = &card_->add_device<card::TunerModule>(
        0xC2, std::make_shared<const card::Air>(card::default_air()));
    demod_ = &card_->add_device<ScriptedDemodChip>(kDemodAddress);
    card_->wire_reset(card::kChipResetPin, *demod_);

    driver_key_ = hk::RegistryKey::create_root("0000");
    driver_data_ = driver_key_->create_subkey("DriverData");
    driver_data_->set_dword("TunerType", 5);
    driver_data_->set_dword("TunerBrand", 6);
    driver_data_->set_dword("TunerI2CAddress", 0xC2);
    driver_data_->set_dword("TunerInput", 0);
    driver_data_->set_dword("TunerMode", KSPROPERTY_TUNER_MODE_TV);
    hk::bind_driver_key(card_->tuner_device(), driver_key_);
}

void AtscTest::TearDown() {
    stop_and_unload();
    hk::unbind_driver_key(card_->tuner_device());
    card_.reset();
    scope_.reset();
    hk::set_scheduling_mode(hk::SchedulingMode::Deterministic);
}

void AtscTest::start(ULONG mode, LONG debug_level) {
    driver_data_->set_dword("TunerMode", mode);
    image_ = ldr::Image::load("plimtor", ldr::LoadOptions{{"DebugLevel", debug_level}});
    sc::DeviceOptions options;
    options.lower_device = card_->tuner_device();
    options.name = "tuner";
    adapter_ = sc::Adapter::start(image_, options);
    ASSERT_EQ(adapter_->status(), STATUS_SUCCESS);
}

void AtscTest::stop_and_unload() {
    if (adapter_) {
        EXPECT_EQ(adapter_->stop(), STATUS_SUCCESS);
        // The uninitialization waits for the thread object itself: no thread
        // is left running in the image that is about to go.
        EXPECT_EQ(other_threads(), 0u) << "a tracking thread outlived its device";
        adapter_.reset();
    }
    if (image_) {
        ldr::UnloadReport report = image_->unload();
        EXPECT_TRUE(report.clean()) << report.message;
        image_.reset();
    }
}

sc::Reply AtscTest::set_frequency(ULONG hz) {
    KSPROPERTY_TUNER_FREQUENCY_S property{}, data{};
    data.Frequency = hz;
    return adapter_->set_property(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, property, data);
}

sc::Reply AtscTest::set_mode(ULONG mode) {
    KSPROPERTY_TUNER_MODE_S property{}, data{};
    data.Mode = mode;
    return adapter_->set_property(PROPSETID_TUNER, KSPROPERTY_TUNER_MODE, property, data);
}

KSPROPERTY_TUNER_STATUS_S AtscTest::status(NTSTATUS expected) {
    KSPROPERTY_TUNER_STATUS_S property{}, data{};
    // A value the driver would never write, to see whether it wrote one.
    data.SignalStrength = 0xDEAD;
    EXPECT_EQ(
        adapter_->get_property(PROPSETID_TUNER, KSPROPERTY_TUNER_STATUS, property, data).status,
        expected);
    return data;
}

ULONG AtscTest::current_frequency() {
    KSPROPERTY_TUNER_FREQUENCY_S property{}, data{};
    EXPECT_EQ(
        adapter_->get_property(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, property, data).status,
        STATUS_SUCCESS);
    return data.Frequency;
}

void AtscTest::run_for(hk::VirtualTime duration) {
    LARGE_INTEGER interval;
    interval.QuadPart = -duration;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

std::vector<std::string> AtscTest::demod_bus() const {
    std::vector<std::string> lines;
    for (const card::I2cTransactionRecord& t : card_->trace().transactions()) {
        if ((t.address & 0xFE) != kDemodAddress)
            continue;
        char byte[8];
        std::snprintf(byte, sizeof byte, "%02X", t.address);
        std::string line = std::string(t.read ? "R " : "W ") + byte;
        for (std::uint8_t b : t.bytes) {
            std::snprintf(byte, sizeof byte, " %02X", b);
            line += byte;
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> AtscTest::reset_line() const {
    std::vector<std::string> lines;
    hk::VirtualTime first = -1;
    for (const card::GpioRecord& r : card_->trace().gpio()) {
        if (r.operation != card::GpioOperation::Write)
            continue;
        if (first < 0)
            first = r.time;
        char text[64];
        std::snprintf(text, sizeof text, "mask %lX value %lX @%lldms",
                      static_cast<unsigned long>(r.mask), static_cast<unsigned long>(r.value),
                      static_cast<long long>((r.time - first) / hk::kMillisecond));
        lines.emplace_back(text);
    }
    return lines;
}

std::vector<hk::DebugRecord> AtscTest::records(const std::string& text) {
    std::vector<hk::DebugRecord> found;
    for (const hk::DebugRecord& r : hk::debug_records(hk::DebugRecordKind::Print))
        if (r.text == text)
            found.push_back(r);
    return found;
}

std::vector<std::string> AtscTest::lines_of(const std::string& thread) {
    std::vector<std::string> lines;
    for (const hk::DebugRecord& r : hk::debug_records(hk::DebugRecordKind::Print))
        if (r.thread == thread && r.text != "plimtor: ")
            lines.push_back(r.text);
    return lines;
}

} // namespace tunertest
