// Both drivers on a fresh simulated card with the card's own chips (tuner
// module, demodulator, BTSC processor on the built-in air), each device bound
// to its driver key as the installer leaves it: the machine tvcard boots
// (machine::Machine), with the tuner started before the crossbar and the
// drivers' errors printed. A scenario runs on the started devices under a
// fault plan the test arms on the card; the rig then stops them, unloads the
// images and keeps what a user, the hardware and the kernel saw.
#pragma once

#include "app/machine/card_chips.h"
#include "app/machine/card_profile.h"
#include "app/machine/machine.h"
#include "card/card.h"
#include "card/faults/fault_plan_apply.h"

#include "platform/kernel/hk_core.h"
#include "platform/loader/image.h"
#include "platform/streamclass/adapter.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace faulttest {

struct RigSettings {
    ULONG tuner_mode = 1;                // TunerMode: 1 TV, 16 ATSC
    std::optional<ULONG> audio_type = 1; // AudioType of the crossbar; unset: no crossbar
    bool with_tuner = true;
};

// What the stop and unload left.
struct RigEnd {
    NTSTATUS tuner_stop = STATUS_SUCCESS;
    NTSTATUS crossbar_stop = STATUS_SUCCESS;
    std::size_t outstanding = 0;  // requests not finished when the devices stopped
    std::size_t threads_left = 0; // driver threads alive after the stop
    std::vector<ldr::UnloadReport> unloads;
    bool i2c_claimed = false;
    bool gpio_claimed = false;
    std::size_t faults_fired = 0; // of the plan armed, up to the end
};

class CardRig {
  public:
    explicit CardRig(RigSettings settings = {});
    ~CardRig();
    CardRig(const CardRig&) = delete;
    CardRig& operator=(const CardRig&) = delete;

    card::Card& card() { return machine_->card(); }
    const machine::CardChips& chips() const { return machine_->chips(); }
    sc::Adapter& tuner() { return *machine_->adapter("tuner"); }
    sc::Adapter& crossbar() { return *machine_->adapter("crossbar"); }
    bool started() const;

    void run_for(hk::VirtualTime duration);

    // Tuner properties.
    sc::Reply set_frequency(ULONG hz);
    sc::Reply set_mode(ULONG mode);
    sc::Reply tuner_status(KSPROPERTY_TUNER_STATUS_S& answer);
    // Crossbar properties.
    sc::Reply set_route(ULONG input, ULONG output);
    sc::Reply get_route(ULONG output, ULONG& input);

    // Stops the devices, waits for their threads and unloads the images; the
    // rig can be used no further.
    RigEnd finish();

  private:
    // The card's profile with the rig's settings; the machine reads it at boot.
    machine::CardProfile profile_;
    std::unique_ptr<machine::Machine> machine_;
    bool finished_ = false;
};

} // namespace faulttest
