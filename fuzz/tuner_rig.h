// plimtor started on a fresh simulated card, for targets that feed it outside
// input: the device's "DriverData" values are given, the rest is the card as
// its INF installs it. When the bench goes, the device is stopped; an
// unfinished request or a pool block of the image left behind stops the run
// (fuzzcheck), as the unload's leak check would.
//
// The image is loaded once per process and stays: libFuzzer keeps the
// coverage counters of every instrumented module it has seen, and an image
// unloaded under it would leave it clearing unmapped memory. Each input gets
// its own card and device on the same image, as a second card in the same
// machine would.
#pragma once

#include "card/card.h"
#include "platform/kernel/registry/registry_tree.h"
#include "platform/loader/image.h"
#include "platform/streamclass/adapter.h"

#include <memory>
#include <string>
#include <vector>

namespace fuzzrig {

struct Setting {
    std::string name;
    hk::RegistryValue value;
};

// The card's own values (Philips 1236D at 0xC2, outside input), in `mode`
// (1 analog TV, 16 ATSC).
std::vector<Setting> card_settings(ULONG mode);

// Loads the image and registers the fuzzer's thread; LLVMFuzzerInitialize calls it.
void load_plimtor();
// The image load_plimtor loaded, for targets that build their own card.
std::shared_ptr<ldr::Image> plimtor_image();

class TunerRig {
  public:
    explicit TunerRig(const std::vector<Setting>& settings);
    ~TunerRig();
    TunerRig(const TunerRig&) = delete;
    TunerRig& operator=(const TunerRig&) = delete;

    sc::Adapter& adapter() { return *adapter_; }
    bool running() const { return adapter_->running(); }

  private:
    std::unique_ptr<card::Card> card_;
    std::shared_ptr<hk::RegistryKey> driver_key_;
    std::unique_ptr<sc::Adapter> adapter_;
};

} // namespace fuzzrig
