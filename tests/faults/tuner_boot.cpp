#include "tests/faults/tuner_boot.h"

#include "app/machine/fault_arming.h"
#include "platform/include/ks_types.h"
#include "platform/kernel/debug/debug_log.h"
#include "platform/kernel/registry/device_registry.h"
#include "platform/streamclass/filters.h"

namespace faulttest {

TunerBoot::TunerBoot(TunerMode mode) {
    hk::reset();
    scope_ = std::make_unique<hk::ThreadScope>("pnp");
    card_ = std::make_unique<card::Card>();
    card_->add_device<card::RegisterFileDevice>(0xC2, "tuner", 256);
    demodulator_ = &card_->add_device<card::RegisterFileDevice>(0x14, "demodulator", 256);
    card_->wire_reset(card::kChipResetPin, *demodulator_);

    // The card as its INF installs it: a Philips 1236D at 0xC2, outside input.
    driver_key_ = hk::RegistryKey::create_root("0000");
    driver_data_ = driver_key_->create_subkey("DriverData");
    driver_data_->set_dword("TunerType", 5);
    driver_data_->set_dword("TunerBrand", 6);
    driver_data_->set_dword("TunerI2CAddress", 0xC2);
    driver_data_->set_dword("TunerInput", 0);
    driver_data_->set_dword("TunerMode", mode == TunerMode::Atsc ? 16 : 1);
    driver_data_->set_dword("TrackingTimeMilliSec", 250);
    hk::bind_driver_key(card_->tuner_device(), driver_key_);
}

TunerBoot::~TunerBoot() {
    if (adapter_)
        finish();
    hk::unbind_driver_key(card_->tuner_device());
    card_.reset();
    scope_.reset();
}

BootOutcome TunerBoot::run(const card::FaultPlan& plan) {
    start(plan);
    return finish();
}

void TunerBoot::start(const card::FaultPlan& plan) {
    outcome_ = BootOutcome();
    refusals_before_ = hk::injected_allocation_failures().size();
    machine::apply_fault_plan(*card_, plan);
    // Level 0 prints the trace and error lines; no debugger is attached, so
    // the breaks after errors are recorded and the run goes on.
    image_ = ldr::Image::load("plimtor", ldr::LoadOptions{{"DebugLevel", 0}});
    sc::DeviceOptions options;
    options.lower_device = card_->tuner_device();
    options.name = "tuner";
    adapter_ = sc::Adapter::start(image_, options);
    outcome_.initialize_status = adapter_->initialize_status();
    outcome_.complete_status = adapter_->initialization_complete_status();
    outcome_.running = adapter_->running();
    outcome_.tuner_filters = sc::filters_in_category(KSCATEGORY_TVTUNER).size();
}

BootOutcome TunerBoot::finish() {
    adapter_->stop();
    outcome_.outstanding = adapter_->outstanding_requests();
    adapter_.reset();

    outcome_.fired = machine::fired_faults(*card_);
    const std::vector<hk::FailedAllocation> refusals = hk::injected_allocation_failures();
    outcome_.refused_allocations.assign(
        refusals.begin() + static_cast<std::ptrdiff_t>(refusals_before_), refusals.end());
    machine::clear_fault_plan(*card_);
    outcome_.unload = image_->unload();
    image_.reset();

    outcome_.log = hk::debug_text();
    outcome_.queries = card_->trace().queries();
    for (const card::ClaimRecord& r : card_->trace().claims())
        outcome_.i2c_claims += r.bus == card::ClaimBus::I2c && r.open == 1;
    for (const card::GpioRecord& r : card_->trace().gpio())
        if (r.operation == card::GpioOperation::Write)
            outcome_.gpio_writes.push_back(r);
    outcome_.i2c_claimed = card_->i2c_claimed();
    outcome_.gpio_claimed = card_->gpio_claimed();
    outcome_.reset_line_high = card_->gpio_level(card::kChipResetPin);
    outcome_.demodulator_in_reset = demodulator_->in_reset();
    outcome_.demodulator_resets = demodulator_->resets();
    return outcome_;
}

} // namespace faulttest
