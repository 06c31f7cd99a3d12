#include "app/machine/card_chips.h"

#include "card/btsc_processor.h"
#include "card/tuner_module.h"

namespace machine {

void add_card_chips(card::Card& card, std::shared_ptr<const card::Air> air) {
    card::TunerModuleSettings tuner;
    card.add_device<card::TunerModule>(tuner.address, std::move(air), tuner);
    card::fit_btsc_processor(card);
}

} // namespace machine
