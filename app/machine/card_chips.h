// The chips soldered on the card: what answers the drivers on the card's I2C
// bus and what its GPIO lines are wired to.
#pragma once

#include "app/machine/card_profile.h"
#include "card/air/air.h"
#include "card/chips/btsc_processor.h"
#include "card/card.h"
#include "card/chips/demod_chip.h"
#include "card/chips/tuner_module.h"

#include <memory>

namespace machine {

// The chips as fitted; the card owns them.
struct CardChips {
    card::TunerModule* tuner = nullptr;
    card::DemodChip* demod = nullptr;
    card::BtscProcessor* btsc = nullptr;
};

// The tuner module at 0xC2 on the air given; the demodulator at 0x14 fed from
// the tuner module's digital path; the BTSC processor at 0x80; the resets of
// both on GPIO pin 3. Another profile fits what it names: the analog card
// only its tuner module, its sound going through the GPIO audio switch.
CardChips add_card_chips(card::Card& card, std::shared_ptr<const card::Air> air,
                         const CardProfile& profile = builtin_card_profile());

// What the demodulator gets from the tuner module at this moment: the
// station received on the digital path, nothing on the analog path or
// without lock.
card::DemodInput demodulator_input(const card::Reception& reception);
// The same with the station received given apart (null when none), as
// TunerModule::with_reception_at hands it; the reception's own station is not read.
card::DemodInput demodulator_input(const card::Reception& reception, const card::Station* received);

} // namespace machine
