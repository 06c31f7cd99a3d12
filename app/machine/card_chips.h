// The chips soldered on the card: what answers the drivers on the card's I2C
// bus and what its GPIO lines are wired to.
#pragma once

#include "card/air.h"
#include "card/card.h"

#include <memory>

namespace machine {

void add_card_chips(card::Card& card, std::shared_ptr<const card::Air> air);

} // namespace machine
