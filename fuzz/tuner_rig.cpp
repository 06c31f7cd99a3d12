#include "fuzz/tuner_rig.h"

#include "card/chips/register_file_device.h"
#include "fuzz/fuzz_check.h"
#include "platform/kernel/debug/debug_log.h"
#include "platform/kernel/registry/device_registry.h"
#include "platform/kernel/pool/pool.h"
#include "platform/loader/image.h"

namespace fuzzrig {

namespace {

// Never destroyed: see the header.
std::shared_ptr<ldr::Image>* g_image = nullptr;
hk::ThreadScope* g_scope = nullptr;

} // namespace

std::vector<Setting> card_settings(ULONG mode) {
    return {{"TunerType", hk::RegistryValue::dword(5)},
            {"TunerBrand", hk::RegistryValue::dword(6)},
            {"TunerI2CAddress", hk::RegistryValue::dword(0xC2)},
            {"TunerInput", hk::RegistryValue::dword(0)},
            {"TunerMode", hk::RegistryValue::dword(mode)},
            {"TrackingTimeMilliSec", hk::RegistryValue::dword(250)}};
}

void load_plimtor() {
    if (g_image != nullptr)
        return;
    hk::reset();
    g_scope = new hk::ThreadScope("fuzz");
    g_image = new std::shared_ptr<ldr::Image>(ldr::Image::load("plimtor"));
}

std::shared_ptr<ldr::Image> plimtor_image() {
    load_plimtor();
    return *g_image;
}

TunerRig::TunerRig(const std::vector<Setting>& settings) {
    load_plimtor();
    hk::clear_debug_log();
    card_ = std::make_unique<card::Card>();
    card_->add_device<card::RegisterFileDevice>(0xC2, "tuner", 256);
    auto& demodulator = card_->add_device<card::RegisterFileDevice>(0x14, "demodulator", 256);
    card_->wire_reset(card::kChipResetPin, demodulator);

    driver_key_ = hk::RegistryKey::create_root("0000");
    auto data = driver_key_->create_subkey("DriverData");
    for (const Setting& setting : settings)
        data->set_value(setting.name, setting.value);
    hk::bind_driver_key(card_->tuner_device(), driver_key_);

    sc::DeviceOptions options;
    options.lower_device = card_->tuner_device();
    options.name = "tuner";
    adapter_ = sc::Adapter::start(*g_image, options);
}

TunerRig::~TunerRig() {
    adapter_->stop();
    fuzzcheck::require(adapter_->outstanding_requests() == 0, "a request was never finished");
    adapter_.reset();
    fuzzcheck::require(hk::pool_live_allocations("plimtor").empty(),
                       "pool blocks left after the device stopped",
                       hk::pool_leak_report("plimtor"));
    hk::unbind_driver_key(card_->tuner_device());
    card_.reset();
}

} // namespace fuzzrig
