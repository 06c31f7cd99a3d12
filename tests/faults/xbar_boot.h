// vandik loaded and started on a fresh simulated card, from a fresh kernel,
// under a fault plan: DriverEntry, SRB_INITIALIZE_DEVICE and
// SRB_INITIALIZATION_COMPLETE run while the plan is armed, the device is
// stopped, and then, with the plan cleared, a second device of the same image
// is started the way Plug and Play would try again, stopped, and the image
// unloaded. What every party saw of both starts is kept for the test to judge.
#pragma once

#include "card/chips/btsc_processor.h"
#include "card/card.h"
#include "card/faults/fault_plan_apply.h"

#include "platform/kernel/hk_core.h"
#include "platform/kernel/pool/pool.h"
#include "platform/kernel/registry/registry_tree.h"
#include "platform/loader/image.h"
#include "platform/streamclass/adapter.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace faulttest {

// The settings the card's INF leaves, and the audio hardware that goes with
// AudioType: the GPIO switch (0), the BTSC processor at 0x80 (1) or none (2).
struct XBarSettings {
    ULONG audio_type = 1;
    ULONG last_video_source = 2; // composite video: a failed read shows as tuner video
};

// One device's start-up, as the user, the card and the debugger saw it.
struct XBarStart {
    NTSTATUS initialize_status = STATUS_UNSUCCESSFUL;
    std::optional<NTSTATUS> complete_status;
    bool running = false;
    hk::VirtualTime started_at = 0;   // when the class driver's start-up sequence was over
    std::size_t crossbar_filters = 0; // KSCATEGORY_CROSSBAR filters while it ran
    ULONG video_source = 0;           // the capture driver's video input, from 1
    std::string audio;                // what a listener hears
    std::vector<std::string> btsc;    // messages the processor took whole ("00 80 00")
    int btsc_line_resets = 0;
    // The crossbar's GPIO writes that the card carried out: value, mask.
    std::vector<std::pair<ULONG, ULONG>> gpio_writes;
    std::vector<LONG> routes; // XBarRoutes after the start
    std::vector<card::QueryRecord> queries;
    std::string log;
    std::size_t breaks = 0; // debugger breaks, none attached
};

struct XBarBootOutcome {
    NTSTATUS entry_status = STATUS_UNSUCCESSFUL;
    XBarStart first; // under the plan
    NTSTATUS stop_status = STATUS_UNSUCCESSFUL;
    std::size_t outstanding = 0; // requests not finished after the stop
    std::vector<card::FiredFault> fired;
    std::vector<hk::FailedAllocation> refused_allocations;
    XBarStart again; // the second device, without faults
    std::size_t outstanding_again = 0;
    ldr::UnloadReport unload;
    bool i2c_claimed = false; // after the stops
    bool gpio_claimed = false;
    bool reset_line_high = false;
};

class XBarBoot {
  public:
    explicit XBarBoot(XBarSettings settings = {});
    ~XBarBoot();
    XBarBoot(const XBarBoot&) = delete;
    XBarBoot& operator=(const XBarBoot&) = delete;

    card::Card& card() { return *card_; }

    // Arms the plan, loads vandik and starts a device; stops it, clears the
    // plan, starts and stops a second device, and unloads the image.
    XBarBootOutcome run(const card::FaultPlan& plan);

  private:
    XBarStart start_device();
    void observe(XBarStart& start);

    std::unique_ptr<hk::ThreadScope> scope_;
    std::unique_ptr<card::Card> card_;
    card::BtscProcessor* btsc_ = nullptr;
    std::shared_ptr<hk::RegistryKey> driver_key_;
    std::shared_ptr<ldr::Image> image_;
    std::unique_ptr<sc::Adapter> adapter_;
};

} // namespace faulttest
