// The one-time warnings for settings that name hardware the card does not
// have (the GPIO audio switch on the built-in card, the BTSC processor or ATSC
// on the analog card). The drivers still run as configured: what they do on
// such a card is worth seeing, but the user should know why it looks wrong.
#pragma once

#include "app/machine/machine.h"

#include <ostream>

namespace tvcard {

// Prints "tvcard: warning: ..." on `err`, one line for each such setting.
void warn_of_settings_the_card_lacks(const machine::Machine& machine,
                                     const machine::CardProfile& profile, std::ostream& err);

} // namespace tvcard
