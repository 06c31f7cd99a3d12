#include "fuzz/xbar_rig.h"

#include "card/chips/btsc_processor.h"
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

constexpr ULONG kAudioTypeBtsc = 1;

} // namespace

void load_vandik() {
    if (g_image != nullptr)
        return;
    hk::reset();
    g_scope = new hk::ThreadScope("fuzz");
    g_image = new std::shared_ptr<ldr::Image>(ldr::Image::load("vandik"));
}

XBarRig::XBarRig(ULONG last_video_source, ULONG audio_type) {
    load_vandik();
    hk::clear_debug_log();
    card_ = std::make_unique<card::Card>();
    if (audio_type == kAudioTypeBtsc)
        card::fit_btsc_processor(*card_);

    driver_key_ = hk::RegistryKey::create_root("0001");
    driver_data_ = driver_key_->create_subkey("DriverData");
    driver_data_->set_dword("LastVideoSource", last_video_source);
    driver_data_->set_dword("AudioType", audio_type);
    hk::bind_driver_key(card_->crossbar_device(), driver_key_);

    sc::DeviceOptions options;
    options.lower_device = card_->crossbar_device();
    options.name = "crossbar";
    adapter_ = sc::Adapter::start(*g_image, options);
}

XBarRig::~XBarRig() {
    adapter_->stop();
    fuzzcheck::require(adapter_->outstanding_requests() == 0, "a request was never finished");
    adapter_.reset();
    fuzzcheck::require(hk::pool_live_allocations("vandik").empty(),
                       "pool blocks left after the device stopped", hk::pool_leak_report("vandik"));
    hk::unbind_driver_key(card_->crossbar_device());
    card_.reset();
}

std::optional<std::uint32_t> XBarRig::stored_last_video_source() const {
    return driver_data_->get_dword("LastVideoSource");
}

} // namespace fuzzrig
