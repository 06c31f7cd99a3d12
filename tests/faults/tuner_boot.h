// One start of plimtor on a fresh simulated card, from a fresh kernel, under a
// fault plan: the class driver sends SRB_INITIALIZE_DEVICE and
// SRB_INITIALIZATION_COMPLETE, the device is stopped again and the image
// unloaded, and what every party saw is kept for the test to judge.
#pragma once

#include "card/card.h"
#include "card/faults/fault_plan_apply.h"
#include "card/chips/register_file_device.h"

#include "platform/kernel/hk_core.h"
#include "platform/kernel/pool/pool.h"
#include "platform/kernel/registry/registry_tree.h"
#include "platform/loader/image.h"
#include "platform/streamclass/adapter.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace faulttest {

// How the device is registered: analog TV, or ATSC on the Philips 1236D,
// whose start resets the demodulator through GPIO pin 3.
enum class TunerMode { Tv, Atsc };

struct BootOutcome {
    NTSTATUS initialize_status = STATUS_UNSUCCESSFUL;
    std::optional<NTSTATUS> complete_status;
    bool running = false;
    std::size_t tuner_filters = 0; // KSCATEGORY_TVTUNER filters while it ran
    std::size_t outstanding = 0;   // requests not finished after the stop
    std::string log;               // the debugger's output
    std::vector<card::FiredFault> fired;
    std::vector<hk::FailedAllocation> refused_allocations;
    std::vector<card::QueryRecord> queries;
    std::vector<card::GpioRecord> gpio_writes;
    std::size_t i2c_claims = 0; // i2cOpen calls that asked for the bus
    bool i2c_claimed = false;   // after the stop
    bool gpio_claimed = false;
    bool reset_line_high = true;
    bool demodulator_in_reset = false;
    int demodulator_resets = 0;
    ldr::UnloadReport unload;
};

class TunerBoot {
  public:
    explicit TunerBoot(TunerMode mode = TunerMode::Tv);
    ~TunerBoot();
    TunerBoot(const TunerBoot&) = delete;
    TunerBoot& operator=(const TunerBoot&) = delete;

    card::Card& card() { return *card_; }
    hk::RegistryKey& driver_data() { return *driver_data_; }

    // Arms the plan, loads plimtor, starts the device, stops it and unloads.
    BootOutcome run(const card::FaultPlan& plan);

    // The halves of run(), for tests that act while the device runs.
    void start(const card::FaultPlan& plan);
    sc::Adapter& adapter() { return *adapter_; }
    BootOutcome finish();

  private:
    std::unique_ptr<hk::ThreadScope> scope_;
    std::unique_ptr<card::Card> card_;
    card::RegisterFileDevice* demodulator_ = nullptr;
    std::shared_ptr<hk::RegistryKey> driver_key_;
    std::shared_ptr<hk::RegistryKey> driver_data_;
    std::shared_ptr<ldr::Image> image_;
    std::unique_ptr<sc::Adapter> adapter_;
    BootOutcome outcome_;
    std::size_t refusals_before_ = 0;
};

} // namespace faulttest
