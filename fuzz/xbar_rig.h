// vandik started on a fresh simulated card, for targets that feed the
// crossbar outside input: the device's LastVideoSource and AudioType are
// given, the card carries the BTSC processor (AudioType 1) or the GPIO audio
// switch. When the bench goes the device is stopped; an unfinished request or
// a pool block of the image left behind stops the run (fuzzcheck).
//
// As with the tuner bench, the image is loaded once per process and stays,
// so libFuzzer never sees an instrumented module go away under it.
#pragma once

#include "card/card.h"
#include "platform/kernel/registry/registry_tree.h"
#include "platform/streamclass/adapter.h"

#include <memory>
#include <optional>

namespace fuzzrig {

// Loads the image and registers the fuzzer's thread; LLVMFuzzerInitialize calls it.
void load_vandik();

class XBarRig {
  public:
    XBarRig(ULONG last_video_source, ULONG audio_type);
    ~XBarRig();
    XBarRig(const XBarRig&) = delete;
    XBarRig& operator=(const XBarRig&) = delete;

    sc::Adapter& adapter() { return *adapter_; }
    card::Card& card() { return *card_; }
    bool running() const { return adapter_->running(); }
    std::optional<std::uint32_t> stored_last_video_source() const;

  private:
    std::unique_ptr<card::Card> card_;
    std::shared_ptr<hk::RegistryKey> driver_key_;
    std::shared_ptr<hk::RegistryKey> driver_data_;
    std::unique_ptr<sc::Adapter> adapter_;
};

} // namespace fuzzrig
