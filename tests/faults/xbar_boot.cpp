#include "tests/faults/xbar_boot.h"

#include "app/machine/fault_arming.h"
#include "card/chips/audio_switch.h"
#include "platform/include/ks_types.h"
#include "platform/kernel/debug/debug_log.h"
#include "platform/kernel/registry/device_registry.h"
#include "platform/streamclass/filters.h"
#include "tests/support/hex_bytes.h"

#include <cstdio>
#include <cstring>

namespace faulttest {

XBarBoot::XBarBoot(XBarSettings settings) {
    hk::reset();
    scope_ = std::make_unique<hk::ThreadScope>("pnp");
    card_ = std::make_unique<card::Card>();
    // The processor is fitted for AudioType 1 and 2 (the latter must leave it
    // alone); a card with the GPIO switch has none.
    if (settings.audio_type != 0)
        btsc_ = &card::fit_btsc_processor(*card_);

    driver_key_ = hk::RegistryKey::create_root("0001");
    auto data = driver_key_->create_subkey("DriverData");
    data->set_dword("LastVideoSource", settings.last_video_source);
    data->set_dword("AudioType", settings.audio_type);
    hk::bind_driver_key(card_->crossbar_device(), driver_key_);
}

XBarBoot::~XBarBoot() {
    adapter_.reset();
    image_.reset();
    hk::unbind_driver_key(card_->crossbar_device());
    card_.reset();
    scope_.reset();
}

void XBarBoot::observe(XBarStart& start) {
    start.crossbar_filters = sc::filters_in_category(KSCATEGORY_CROSSBAR).size();
    start.video_source = card_->video_source();
    start.audio = card::describe(card::card_audio_output(*card_));
    if (btsc_) {
        for (const card::BtscProcessor::Message& m : btsc_->messages())
            start.btsc.push_back(hex_bytes(m.bytes));
        start.btsc_line_resets = btsc_->line_resets();
    }
    for (const card::GpioRecord& r : card_->trace().gpio())
        if (r.client == "crossbar" && r.operation == card::GpioOperation::Write && r.result == 0)
            start.gpio_writes.emplace_back(r.value, r.mask);
    auto bytes = image_->variable_bytes("XBarRoutes");
    start.routes.resize(bytes.size() / sizeof(LONG));
    std::memcpy(start.routes.data(), bytes.data(), start.routes.size() * sizeof(LONG));
    start.queries = card_->trace().queries();
    start.log = hk::debug_text();
    start.breaks = hk::debug_break_count();
}

XBarStart XBarBoot::start_device() {
    XBarStart start;
    const int resets_before = btsc_ ? btsc_->line_resets() : 0;
    sc::DeviceOptions options;
    options.lower_device = card_->crossbar_device();
    options.name = "crossbar";
    adapter_ = sc::Adapter::start(image_, options);
    start.started_at = hk::now();
    start.initialize_status = adapter_->initialize_status();
    start.complete_status = adapter_->initialization_complete_status();
    start.running = adapter_->running();
    observe(start);
    start.btsc_line_resets -= resets_before;
    return start;
}

XBarBootOutcome XBarBoot::run(const card::FaultPlan& plan) {
    XBarBootOutcome outcome;
    const std::size_t refusals_before = hk::injected_allocation_failures().size();
    machine::apply_fault_plan(*card_, plan);
    // Level 1 prints errors and warnings; no debugger is attached, so the
    // breaks after errors are counted and the run goes on.
    image_ = ldr::Image::load("vandik", ldr::LoadOptions{{"DebugLevel", 1}, {"BreakOnError", 1}});
    outcome.entry_status = image_->entry_status();
    outcome.first = start_device();
    outcome.stop_status = adapter_->stop();
    outcome.outstanding = adapter_->outstanding_requests();
    adapter_.reset();

    outcome.fired = machine::fired_faults(*card_);
    const std::vector<hk::FailedAllocation> refusals = hk::injected_allocation_failures();
    outcome.refused_allocations.assign(
        refusals.begin() + static_cast<std::ptrdiff_t>(refusals_before), refusals.end());
    machine::clear_fault_plan(*card_);

    // Plug and Play starts the device again; the image stays loaded.
    card_->trace().clear();
    if (btsc_)
        btsc_->clear_messages();
    hk::clear_debug_log();
    outcome.again = start_device();
    adapter_->stop();
    outcome.outstanding_again = adapter_->outstanding_requests();
    adapter_.reset();

    outcome.unload = image_->unload();
    image_.reset();
    outcome.i2c_claimed = card_->i2c_claimed();
    outcome.gpio_claimed = card_->gpio_claimed();
    outcome.reset_line_high = card_->gpio_level(card::kChipResetPin);
    return outcome;
}

} // namespace faulttest
